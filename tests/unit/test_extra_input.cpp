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
constexpr std::uint32_t kCtrl = ModifierMask::Command;
constexpr std::uint32_t kCtrlShift = ModifierMask::Command | ModifierMask::Shift;
constexpr std::uint32_t kAlt = ModifierMask::Option;

TEST(ExtraInput, APageCannotKeepTheKeysOfQuitCloseAndFullScreen) {
    // The menu items whose keys the app takes whatever the page does, by title and key.
    std::set<std::pair<std::string, std::string>> kept;
    for (const MenuBarItem& bar : mainMenuModel()) {
        for (const MenuItem& item : bar.submenu.items) {
            if (!item.isSeparator && pageCannotKeepKeyOf(item.action)) kept.emplace(item.title, item.keyEquivalent);
        }
    }
    const std::set<std::pair<std::string, std::string>> expected = {
        {"퀼베이 종료", "q"}, {"닫기", "w"}, {"전체 화면", "f"}};
    EXPECT_EQ(kept, expected);
    for (const char* action : {"undo:", "copy:", "reload", "find", "goBack", "print", "zoomIn", "hide:"})
        EXPECT_FALSE(pageCannotKeepKeyOf(action)) << action;
}

TEST(ExtraInput, EachInputRunsItsPageCommand) {
    struct Case {
        ExtraInput input;
        std::uint32_t mask;
        const char* action;  // nullptr: nothing
    } cases[] = {
        {ExtraInput::arrowLeft, kAlt, "goBack"},
        {ExtraInput::arrowRight, kAlt, "goForward"},
        {ExtraInput::arrowLeft, kNone, nullptr},  // a page's own caret key
        {ExtraInput::arrowLeft, kCtrl, nullptr},
        {ExtraInput::mouseBack, kNone, "goBack"},
        {ExtraInput::mouseForward, kNone, "goForward"},
        {ExtraInput::f5, kNone, "reload"},
        {ExtraInput::f5, kCtrl, nullptr},
        {ExtraInput::plus, kCtrlShift, "zoomIn"},
        {ExtraInput::plus, kCtrl, "zoomIn"},
        {ExtraInput::plus, kNone, nullptr},  // typing "+"
        {ExtraInput::keypadPlus, kCtrl, "zoomIn"},
        {ExtraInput::keypadMinus, kCtrl, "zoomOut"},
        {ExtraInput::keypad0, kCtrl, "zoomReset"},
        {ExtraInput::keypadPlus, kNone, nullptr},
        {ExtraInput::keypad0, kNone, nullptr},
        {ExtraInput::wheelUp, kCtrl, "zoomIn"},
        {ExtraInput::wheelDown, kCtrl, "zoomOut"},
        {ExtraInput::wheelUp, kNone, nullptr},  // plain scrolling
        {ExtraInput::wheelDown, kCtrlShift, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.input) << " " << std::hex << c.mask);
        const auto action = extraBindingAction(c.input, c.mask);
        if (c.action) {
            EXPECT_EQ(action, std::optional<std::string_view>(c.action));
        } else {
            EXPECT_FALSE(action.has_value());
        }
    }
}

// Only the arrows go to the app first: the engine would scroll with them.
TEST(ExtraInput, OnlyAltArrowsComeBeforeThePage) {
    for (const ExtraBinding& binding : extraBindings()) {
        const bool arrow = binding.input == ExtraInput::arrowLeft || binding.input == ExtraInput::arrowRight;
        EXPECT_EQ(extraBindingBeforePage(binding.input, binding.modifierMask), arrow) << binding.action;
    }
    EXPECT_FALSE(extraBindingBeforePage(ExtraInput::arrowLeft, kNone));
    EXPECT_FALSE(extraBindingBeforePage(ExtraInput::arrowLeft, kCtrl));
}

// Every binding runs a page command the menu has, and no input is bound twice.
TEST(ExtraInput, BindingsAreMenuActionsAndUnique) {
    std::set<std::string> menuActions;
    for (const MenuBarItem& menu : mainMenuModel()) {
        for (const MenuItem& item : menu.submenu.items) {
            if (item.targetKind == MenuTargetKind::Delegate) menuActions.insert(item.action);
        }
    }
    std::set<std::pair<int, std::uint32_t>> seen;
    for (const ExtraBinding& binding : extraBindings()) {
        EXPECT_TRUE(menuActions.count(std::string(binding.action))) << binding.action;
        EXPECT_TRUE(seen.insert({static_cast<int>(binding.input), binding.modifierMask}).second);
    }
}

TEST(ExtraInput, WheelFractionsAddUpToWholeNotches) {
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
        WheelNotches notches;
        std::vector<int> got;
        for (double delta : c.deltas) got.push_back(notches.add(delta));
        EXPECT_EQ(got, c.notches);
    }
}

}  // namespace
}  // namespace qb
