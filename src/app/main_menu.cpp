/*
 * Assembles the menu bar from plain values, without a toolkit call. Rows made by item() and
 * separator() fill one local Menu for each title, and the finished menus are then moved into the
 * MenuBar that is returned. The order of that last list is what counts, not the order in which the
 * menus are built above it. Nothing is kept between calls.
 */
#include "app/main_menu.h"

namespace qb {

namespace {

constexpr std::uint32_t kCommand = ModifierMask::Command;
constexpr std::uint32_t kCommandShift = ModifierMask::Command | ModifierMask::Shift;
constexpr std::uint32_t kCommandControl = ModifierMask::Command | ModifierMask::Control;
// ModifierMask has the Alt key under the name Option.
constexpr std::uint32_t kAlt = ModifierMask::Option;

// The item's receiver follows from its action, so no table can send a page
// command to the toolkit.
MenuItem item(std::string title, MenuAction action, std::string_view key, std::uint32_t mask) {
    MenuItem result;
    result.title = std::move(title);
    result.action = action;
    result.keyEquivalent = std::string(key);
    result.modifierMask = mask;
    result.targetKind = menuActionTarget(action);
    return result;
}

// Only the flag is set. The title, action and key keep MenuItem's defaults and mean nothing here,
// so isSeparator has to be looked at first.
MenuItem separator() {
    MenuItem result;
    result.isSeparator = true;
    return result;
}

}  // namespace

MenuBar mainMenuModel() {
    using enum MenuAction;

    Menu application;  // no title of its own
    application.items = {
        item("퀼베이 정보", orderFrontStandardAboutPanel, "", kCommand),
        item("업데이트 확인\u2026", checkFromMenu, "", kCommand),
        item("사이트 권한 초기화", resetSitePermissions, "", kCommand),
        separator(),
        item("퀼베이 종료", terminate, "q", kCommand),
    };

    Menu edit{"편집", {}};
    edit.items = {
        item("실행 취소", undo, "z", kCommand),
        // Upper-case: the toolkit adds Shift.
        item("실행 복귀", redo, "Z", kCommand),
        separator(),
        item("오려두기", cut, "x", kCommand),
        item("복사하기", copy, "c", kCommand),
        item("붙여넣기", paste, "v", kCommand),
        item("전체 선택", selectAll, "a", kCommand),
        separator(),
        item("현재 페이지 주소 복사", copyLink, "l", kCommandShift),
        separator(),
        item("찾기\u2026", find, "f", kCommand),
    };

    Menu file{"파일", {}};
    file.items = {
        item("인쇄\u2026", print, "p", kCommand),
        item("내려받은 파일", showDownloads, "", kCommand),
    };

    // "=" is the key without Shift. The "+" forms, the keypad and the wheel reach the same zoom
    // actions through the extra bindings.
    Menu view{"보기", {}};
    view.items = {
        item("새로고침", reload, "r", kCommand),
        separator(),
        item("크게", zoomIn, "=", kCommand),
        item("작게", zoomOut, "-", kCommand),
        item("원래 크기", zoomReset, "0", kCommand),
        separator(),
        item("전체 화면", toggleFullScreen, "f", kCommandControl),
    };

    // The upper-case "H" brings Shift with it as "Z" does in the edit menu, so going home is
    // Ctrl+Shift+H although the mask names Command alone.
    Menu go{"이동", {}};
    go.items = {
        item("처음 화면", goHome, "H", kCommand),
        // The desktop's keys; Ctrl+[ and Ctrl+] stay as extra keys.
        item("뒤로", goBack, KeyEquivalent::LeftArrow, kAlt),
        item("앞으로", goForward, KeyEquivalent::RightArrow, kAlt),
        separator(),
        item("브라우저에서 열기", openInBrowser, "o", kCommandShift),
    };

    Menu window{"윈도우", {}};
    window.items = {
        item("최소화", performMiniaturize, "m", kCommand),
        item("닫기", performClose, "w", kCommand),
    };

    // The window menu has to stay sixth, because kWindowsMenuIndex is 5 and counts from 0. A menu
    // put in before it means changing that constant too.
    return MenuBar{
        {"퀼베이", std::move(application)}, {"파일", std::move(file)}, {"편집", std::move(edit)},
        {"보기", std::move(view)},          {"이동", std::move(go)},   {"윈도우", std::move(window)},
    };
}

}  // namespace qb
