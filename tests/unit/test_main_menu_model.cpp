/*
 * Checks the app's main menu model as plain data, with no real menu built. mainMenuModel()
 * supplies the menu bar, and a hand-written table of expected rows is compared with it position by
 * position. The other tests look at the same model from different sides: which item a shortcut
 * reaches, what name and receiver an action has, and whether an item's receiver agrees with its
 * action's. The tests share only constants and the table, so they can run in any order. A
 * deliberate menu change usually has to be made in the table and in the shortcut or action lists
 * too.
 */
#include <gtest/gtest.h>

#include "app/main_menu.h"

#include <set>
#include <string>

namespace qb {
namespace {

// Masks are compared as whole numbers, so a combination needs its own constant: kCmdShift is kCmd
// plus 0x20000, and kCmdCtrl is kCmd plus 0x40000.
constexpr std::uint32_t kCmd = 0x100000;
constexpr std::uint32_t kCmdShift = 0x120000;
constexpr std::uint32_t kCmdCtrl = 0x140000;
constexpr std::uint32_t kAlt = 0x80000;

constexpr auto kFirst = MenuTargetKind::FirstResponder;
constexpr auto kDel = MenuTargetKind::Delegate;
constexpr auto kUpd = MenuTargetKind::Updater;

constexpr std::optional<MenuAction> kSeparator = std::nullopt;
using enum MenuAction;

// One expected item. A separator row still states key, mask and target, because those are compared
// for separators as well.
struct Row {
    const char* title;  // nullptr: separator
    std::optional<MenuAction> action;
    // Empty when the item has no shortcut; the mask is then still kCmd. Case matters: "Z" and "H"
    // stand with plain kCmd, the capital letter itself implying Shift, while "l" and "o" are lower
    // case with kCmdShift.
    const char* key;
    std::uint32_t mask;
    MenuTargetKind target;
};

struct MenuRows {
    const char* barTitle;
    // An absent title differs from an empty one: the first menu must have no submenu title at all,
    // while the others repeat their bar title.
    std::optional<std::string> menuTitle;
    std::vector<Row> rows;
};

const std::vector<MenuRows>& expectedMenus() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<MenuRows> menus = {
        {"퀼베이",
         std::nullopt,
         {
             {"퀼베이 정보", orderFrontStandardAboutPanel, "", kCmd, kFirst},
             {"업데이트 확인\xE2\x80\xA6", checkFromMenu, "", kCmd, kUpd},
             {"사이트 권한 초기화", resetSitePermissions, "", kCmd, kDel},
             {nullptr, kSeparator, "", 0, kFirst},
             {"퀼베이 종료", terminate, "q", kCmd, kFirst},
         }},
        {"파일",
         "파일",
         {
             {"인쇄\xE2\x80\xA6", print, "p", kCmd, kDel},
             {"내려받은 파일", showDownloads, "", kCmd, kDel},
         }},
        {"편집",
         "편집",
         {
             {"실행 취소", undo, "z", kCmd, kFirst},
             {"실행 복귀", redo, "Z", kCmd, kFirst},
             {nullptr, kSeparator, "", 0, kFirst},
             {"오려두기", cut, "x", kCmd, kFirst},
             {"복사하기", copy, "c", kCmd, kFirst},
             {"붙여넣기", paste, "v", kCmd, kFirst},
             {"전체 선택", selectAll, "a", kCmd, kFirst},
             {nullptr, kSeparator, "", 0, kFirst},
             {"현재 페이지 주소 복사", copyLink, "l", kCmdShift, kDel},
             {nullptr, kSeparator, "", 0, kFirst},
             {"찾기\xE2\x80\xA6", find, "f", kCmd, kDel},
         }},
        {"보기",
         "보기",
         {
             {"새로고침", reload, "r", kCmd, kDel},
             {nullptr, kSeparator, "", 0, kFirst},
             {"크게", zoomIn, "=", kCmd, kDel},
             {"작게", zoomOut, "-", kCmd, kDel},
             {"원래 크기", zoomReset, "0", kCmd, kDel},
             {nullptr, kSeparator, "", 0, kFirst},
             {"전체 화면", toggleFullScreen, "f", kCmdCtrl, kFirst},
         }},
        {"이동",
         "이동",
         {
             {"처음 화면", goHome, "H", kCmd, kDel},
             {"뒤로", goBack, "\xEF\x9C\x82", kAlt, kDel},       // U+F702, the left arrow key
             {"앞으로", goForward, "\xEF\x9C\x83", kAlt, kDel},  // U+F703, the right arrow key
             {nullptr, kSeparator, "", 0, kFirst},
             {"브라우저에서 열기", openInBrowser, "o", kCmdShift, kDel},
         }},
        {"윈도우",
         "윈도우",
         {
             {"최소화", performMiniaturize, "m", kCmd, kFirst},
             {"닫기", performClose, "w", kCmd, kFirst},
         }},
    };
    return menus;
}

TEST(MainMenuModel, EveryMenuAndItemInOrder) {
    const MenuBar bar = mainMenuModel();
    const auto& expected = expectedMenus();
    // The sizes are asserted, not just expected, because the loops below index both sides; a
    // mismatch ends the test before an out-of-range read.
    ASSERT_EQ(bar.size(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        SCOPED_TRACE(expected[m].barTitle);
        EXPECT_EQ(bar[m].title, expected[m].barTitle);
        EXPECT_EQ(bar[m].submenu.title, expected[m].menuTitle);
        ASSERT_EQ(bar[m].submenu.items.size(), expected[m].rows.size());
        for (std::size_t i = 0; i < expected[m].rows.size(); ++i) {
            const Row& row = expected[m].rows[i];
            const MenuItem& item = bar[m].submenu.items[i];
            // Counts from one and includes separators, so i = 3 in the first menu is reported as
            // "item 4", its separator.
            SCOPED_TRACE(testing::Message() << "item " << i + 1);
            EXPECT_EQ(item.isSeparator, row.title == nullptr);
            // A separator must have an empty title, not merely be flagged as one.
            EXPECT_EQ(item.title, row.title ? row.title : "");
            // A separator has no action to expect, so whatever its action field holds is not
            // compared.
            if (row.action) {
                EXPECT_EQ(item.action, *row.action);
            }
            EXPECT_EQ(item.keyEquivalent, row.key);
            EXPECT_EQ(item.modifierMask, row.mask);
            EXPECT_EQ(item.targetKind, row.target);
            // The model names a receiver only by kind; the pointer itself must still be null here.
            EXPECT_EQ(item.target, nullptr);
        }
    }
    // Ties the index constant to the window menu. That menu is last of six, so the constant must
    // be 5, and inserting a menu before it means changing both.
    EXPECT_EQ(bar[kWindowsMenuIndex].title, "윈도우");
}

// Each shortcut reaches one action at most; a few that must not exist.
TEST(MainMenuModel, ShortcutsAreUniqueAndOnlyTheListedOnes) {
    struct Shortcut {
        const char* key;
        std::uint32_t mask;
        std::optional<MenuAction> action;  // none: no item
    };
    const Shortcut cases[] = {
        {"l", kCmdShift, copyLink},
        {"l", kCmd, std::nullopt},
        {"o", kCmdShift, openInBrowser},
        {"o", kCmd, std::nullopt},
        {"=", kCmd, zoomIn},
        {"+", kCmd, std::nullopt},
        {"-", kCmd, zoomOut},
        {"H", kCmd, goHome},
        // The desktop's keys for back and forward; Ctrl+H is the page's.
        {"\xEF\x9C\x82", kAlt, goBack},
        {"\xEF\x9C\x83", kAlt, goForward},
        {"[", kCmd, std::nullopt},
        {"]", kCmd, std::nullopt},
        {"h", kCmd, std::nullopt},
        {"f", kCmdCtrl, toggleFullScreen},
        {"f", kCmd, find},
        {"p", kCmd, print},
        {"r", kCmd, reload},
        {"Z", kCmd, redo},
    };
    const MenuBar bar = mainMenuModel();
    for (const Shortcut& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << std::hex << c.mask);
        // Collects every match instead of stopping at the first, so that two items sharing a
        // shortcut show up.
        std::vector<MenuAction> found;
        for (const MenuBarItem& menu : bar) {
            for (const MenuItem& item : menu.submenu.items) {
                // Key and mask must both match exactly: "f" with kCmd finds only find, and "f"
                // with kCmdCtrl only toggleFullScreen.
                if (!item.isSeparator && item.keyEquivalent == c.key && item.modifierMask == c.mask) {
                    found.push_back(item.action);
                }
            }
        }
        if (c.action) {
            // Comparing with a one-element list fails on a missing item, a wrong action and a
            // duplicate alike.
            EXPECT_EQ(found, std::vector<MenuAction>{*c.action});
        } else {
            EXPECT_TRUE(found.empty());
        }
    }
}

// Every action once, with the system's name and its receiver: a name that
// changes or an action without a receiver fails here.
TEST(MainMenuModel, EveryActionHasItsSystemNameAndReceiver) {
    struct Case {
        MenuAction action;
        const char* name;
        MenuTargetKind target;
    } cases[] = {
        {orderFrontStandardAboutPanel, "orderFrontStandardAboutPanel:", kFirst},
        {terminate, "terminate:", kFirst},
        {undo, "undo:", kFirst},
        {redo, "redo:", kFirst},
        {cut, "cut:", kFirst},
        {copy, "copy:", kFirst},
        {paste, "paste:", kFirst},
        {selectAll, "selectAll:", kFirst},
        {toggleFullScreen, "toggleFullScreen:", kFirst},
        {performMiniaturize, "performMiniaturize:", kFirst},
        {performClose, "performClose:", kFirst},
        {checkFromMenu, "checkFromMenu", kUpd},
        {resetSitePermissions, "resetSitePermissions", kDel},
        {showDownloads, "showDownloads", kDel},
        {copyLink, "copyLink", kDel},
        {find, "find", kDel},
        {print, "print", kDel},
        {reload, "reload", kDel},
        {zoomIn, "zoomIn", kDel},
        {zoomOut, "zoomOut", kDel},
        {zoomReset, "zoomReset", kDel},
        {goHome, "goHome", kDel},
        {goBack, "goBack", kDel},
        {goForward, "goForward", kDel},
        {openInBrowser, "openInBrowser", kDel},
    };
    // Together with the uniqueness check below, this makes the list complete: as many rows as
    // there are actions and no repeats leave no action out. A new action therefore needs a row
    // here.
    ASSERT_EQ(std::size(cases), kMenuActionCount);
    std::set<MenuAction> actions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // insert reports false in second when the action is already in the set, which exposes a
        // repeated row.
        EXPECT_TRUE(actions.insert(c.action).second);
        EXPECT_EQ(menuActionName(c.action), c.name);
        EXPECT_EQ(menuActionTarget(c.action), c.target);
        // Standard actions take the sender, the app's own take nothing.
        EXPECT_EQ(std::string(c.name).ends_with(':'), c.target == kFirst);
    }
}

// Each item's receiver is its action's: no table sends a page command to the toolkit.
TEST(MainMenuModel, EveryItemGoesToItsActionsReceiver) {
    std::set<MenuAction> seen;
    for (const MenuBarItem& menu : mainMenuModel()) {
        for (const MenuItem& item : menu.submenu.items) {
            // Separators have no meaningful action, and the menus hold several, so counting them
            // could look like a repeated action.
            if (item.isSeparator) continue;
            SCOPED_TRACE(item.title);
            // The kind is stored in the item and also given by menuActionTarget; this keeps the
            // two in agreement.
            EXPECT_EQ(item.targetKind, menuActionTarget(item.action));
            // The set spans all menus, so an action may not appear twice even in different ones.
            EXPECT_TRUE(seen.insert(item.action).second) << "a second item with the same action";
        }
    }
}

}  // namespace
}  // namespace qb
