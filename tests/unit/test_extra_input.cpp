/*
 * Checks the table that binds extra keys, mouse buttons and wheel turns to menu actions, and the
 * counter that turns wheel deltas into whole notches. The menu model is the reference: two tests
 * walk it to learn which items hold on to their keys and which actions a binding may run. The mask
 * constants below are the modifier sets that the cases combine with an input. Apart from those
 * constants the tests share nothing, so they can run in any order.
 */
#include "app/extra_input.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/main_menu.h"

namespace qb {
namespace {

constexpr std::uint32_t kNone = 0;
// The model's Command bit plays the part of Ctrl in these cases, and its Option bit that of Alt.
constexpr std::uint32_t kCtrl = ModifierMask::Command;
constexpr std::uint32_t kCtrlShift = ModifierMask::Command | ModifierMask::Shift;
constexpr std::uint32_t kAlt = ModifierMask::Option;

TEST(ExtraInput, APageCannotKeepTheKeysOfQuitCloseAndFullScreen) {
    // The menu items whose keys the app takes whatever the page does, by title and key.
    std::set<std::pair<std::string, std::string>> kept;
    for (const MenuBarItem& bar : mainMenuModel()) {
        for (const MenuItem& item : bar.submenu.items) {
            // Titles and keys are compared together as one set, so an extra kept item, a missing
            // one or a changed key equivalent makes the test fail.
            if (!item.isSeparator && pageCannotKeepKeyOf(item.action)) kept.emplace(item.title, item.keyEquivalent);
        }
    }
    const std::set<std::pair<std::string, std::string>> expected = {
        {"퀼베이 종료", "q"}, {"닫기", "w"}, {"전체 화면", "f"}};
    EXPECT_EQ(kept, expected);
    using enum MenuAction;
    for (MenuAction action : {undo, copy, reload, find, goBack, print, zoomIn, showDownloads})
        EXPECT_FALSE(pageCannotKeepKeyOf(action)) << menuActionName(action);
}

TEST(ExtraInput, EachInputRunsItsPageCommand) {
    // The mask has to match exactly: F5 reloads without modifiers but does nothing with Ctrl, and
    // wheel down zooms out with Ctrl but not with Ctrl+Shift. Plus is bound both with and without
    // Shift, because many keyboard layouts need Shift to type it.
    struct Case {
        ExtraInput input;
        std::uint32_t mask;
        std::optional<MenuAction> action;  // none: nothing
    } cases[] = {
        {ExtraInput::arrowLeft, kAlt, MenuAction::goBack},
        {ExtraInput::arrowRight, kAlt, MenuAction::goForward},
        {ExtraInput::arrowLeft, kNone, std::nullopt},  // a page's own caret key
        {ExtraInput::arrowLeft, kCtrl, std::nullopt},
        {ExtraInput::bracketLeft, kCtrl, MenuAction::goBack},
        {ExtraInput::bracketRight, kCtrl, MenuAction::goForward},
        {ExtraInput::bracketLeft, kNone, std::nullopt},  // typing "["
        {ExtraInput::bracketRight, kAlt, std::nullopt},
        {ExtraInput::mouseBack, kNone, MenuAction::goBack},
        {ExtraInput::mouseForward, kNone, MenuAction::goForward},
        {ExtraInput::f5, kNone, MenuAction::reload},
        {ExtraInput::f5, kCtrl, std::nullopt},
        {ExtraInput::plus, kCtrlShift, MenuAction::zoomIn},
        {ExtraInput::plus, kCtrl, MenuAction::zoomIn},
        {ExtraInput::plus, kNone, std::nullopt},  // typing "+"
        {ExtraInput::keypadPlus, kCtrl, MenuAction::zoomIn},
        {ExtraInput::keypadMinus, kCtrl, MenuAction::zoomOut},
        {ExtraInput::keypad0, kCtrl, MenuAction::zoomReset},
        {ExtraInput::keypadPlus, kNone, std::nullopt},
        {ExtraInput::keypad0, kNone, std::nullopt},
        {ExtraInput::wheelUp, kCtrl, MenuAction::zoomIn},
        {ExtraInput::wheelDown, kCtrl, MenuAction::zoomOut},
        {ExtraInput::wheelUp, kNone, std::nullopt},  // plain scrolling
        {ExtraInput::wheelDown, kCtrlShift, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.input) << " " << std::hex << c.mask);
        const auto action = extraBindingAction(c.input, c.mask);
        if (c.action) {
            // Both sides are optionals, so a missing binding fails the comparison instead of being
            // dereferenced.
            EXPECT_EQ(action, c.action);
        } else {
            EXPECT_FALSE(action.has_value());
        }
    }
}

// Only the arrows go to the app first: the engine would scroll with them.
TEST(ExtraInput, OnlyAltArrowsComeBeforeThePage) {
    // Walking the real table holds a binding added later to the same rule.
    for (const ExtraBinding& binding : extraBindings()) {
        const bool arrow = binding.input == ExtraInput::arrowLeft || binding.input == ExtraInput::arrowRight;
        EXPECT_EQ(extraBindingBeforePage(binding.input, binding.modifierMask), arrow) << menuActionName(binding.action);
    }
    EXPECT_FALSE(extraBindingBeforePage(ExtraInput::arrowLeft, kNone));
    EXPECT_FALSE(extraBindingBeforePage(ExtraInput::arrowLeft, kCtrl));
}

// Every binding runs a page command the menu has, and no input is bound twice.
TEST(ExtraInput, BindingsAreMenuActionsAndUnique) {
    std::set<MenuAction> menuActions;
    for (const MenuBarItem& menu : mainMenuModel()) {
        for (const MenuItem& item : menu.submenu.items) {
            // Only items aimed at the delegate count, so a binding to an action that the menu
            // sends elsewhere fails below.
            if (item.targetKind == MenuTargetKind::Delegate) menuActions.insert(item.action);
        }
    }
    std::set<std::pair<int, std::uint32_t>> seen;
    for (const ExtraBinding& binding : extraBindings()) {
        EXPECT_TRUE(menuActions.count(binding.action)) << menuActionName(binding.action);
        // The key is input and mask together: plus may appear with Ctrl and again with Ctrl+Shift,
        // but the same pair twice makes insert report false.
        EXPECT_TRUE(seen.insert({static_cast<int>(binding.input), binding.modifierMask}).second);
    }
}

TEST(ExtraInput, WheelFractionsAddUpToWholeNotches) {
    // Whole notches are returned and the fraction is carried on: 0.4 three times sums to 1.2 and
    // yields 1 at the third step. In 0.7, -0.5, -0.6 the turn back drops the 0.7, so the sum
    // reaches -1.1 and gives -1; had it been kept, the sum would be -0.4 and give nothing. A huge
    // delta is capped at 100, and a NaN counts as 0 without spoiling the next delta.
    struct Case {
        std::vector<double> deltas;
        std::vector<int> notches;
    } cases[] = {
        {{1.0}, {1}},
        {{-1.0}, {-1}},
        {{0.4, 0.4, 0.4}, {0, 0, 1}},
        {{-0.6, -0.6}, {0, -1}},
        {{0.7, -0.5, -0.6}, {0, 0, -1}},  // a turn back starts over
        {{2.5, 0.5}, {2, 1}},
        {{1e9}, {100}},
        {{std::numeric_limits<double>::quiet_NaN(), 1.0}, {0, 1}},
    };
    for (const Case& c : cases) {
        // A new counter for each case, as a fraction left from the last one would shift the
        // results.
        WheelNotches notches;
        std::vector<int> got;
        for (double delta : c.deltas) got.push_back(notches.add(delta));
        EXPECT_EQ(got, c.notches);
    }
}

}  // namespace
}  // namespace qb
