#pragma once

// What the system needs of a desktop toolkit: the application object, windows,
// menus and alerts. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/download.h"
#include "platform/types.h"

namespace qb {

class WebView;
class Window;

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // Asked before the user's close button or the window menu's close item
    // closes the window; false keeps it open (the delegate may close it later).
    virtual bool windowShouldClose(Window& /*window*/) { return true; }
    // Sent by close(), by the user's close button, and by the window menu's close item.
    virtual void windowWillClose(Window& window) = 0;
};

// What the bar under the menu bar says of a page's origin: the host, after a
// lock for a secure connection, else before a warning.
struct OriginBarContent {
    std::string host;
    bool secure = false;
    std::string warning;  // empty when secure
    bool operator==(const OriginBarContent&) const = default;
};

class Window {
public:
    virtual ~Window() = default;

    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;
    virtual void setMinSize(Size size) = 0;
    // The web view fills the content area from now on, through every resize.
    // The view stays owned by the caller and must outlive the window's use of it.
    virtual void setContentView(WebView& webView) = 0;
    // The content view when it is a web view, else nullptr.
    virtual WebView* contentWebView() const = 0;
    // Makes the content a plain view holding a one-line label and an animating
    // indeterminate bar, at the given frames (origin bottom left of the content).
    virtual void setProgressContent(const std::string& text, Rect labelFrame, Rect barFrame) = 0;
    // Not owned.
    virtual void setDelegate(WindowDelegate* delegate) = 0;
    virtual void setReleasedWhenClosed(bool released) = 0;

    virtual void center() = 0;
    virtual void makeKeyAndOrderFront() = 0;
    // Takes the window off screen and sends windowWillClose to the delegate. A
    // window that is not released can be shown again.
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
    virtual Rect contentRect() const = 0;

    // The toolkit saves the frame under this name whenever it changes.
    virtual void setFrameAutosaveName(const std::string& name) = 0;
    // False when no frame was saved under the name.
    virtual bool setFrameUsingName(const std::string& name) = 0;

    // Shows the find bar over the content web view and puts the keyboard in
    // it; the bar searches that view's page. Nothing without a web view.
    virtual void showFindBar() = 0;
    // The bars that show the window's downloads; nullptr when it has none.
    virtual DownloadBarView* downloadBar() { return nullptr; }
    // The bar under the menu bar naming the page's origin; nothing hides it.
    virtual void setOriginBar(const std::optional<OriginBarContent>& content) = 0;
    // Shows a short text over the middle of the page for `seconds` (the zoom
    // level); a newer one takes its place. Nothing without a web view.
    virtual void showNote(const std::string& text, double seconds) = 0;
};

// Which receiver a menu item's action goes to.
enum class MenuTargetKind {
    FirstResponder,  // no target: the toolkit's standard action on the key window
    Delegate,        // the application delegate's page commands
    Updater,         // the updater's single instance
};

// Every action a menu item or an extra key can send. The compiler checks the
// way from the menu table to the handlers; the system's names are what the
// toolkit and the logs see.
enum class MenuAction {
    // Standard actions, on the key window.
    orderFrontStandardAboutPanel,
    terminate,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    toggleFullScreen,
    performMiniaturize,
    performClose,
    // The updater's.
    checkFromMenu,
    // The application delegate's page commands.
    resetSitePermissions,
    showDownloads,
    copyLink,
    find,
    print,
    reload,
    zoomIn,
    zoomOut,
    zoomReset,
    goHome,
    goBack,
    goForward,
    openInBrowser,
};

// One past the last action, for walking them all.
inline constexpr std::size_t kMenuActionCount = static_cast<std::size_t>(MenuAction::openInBrowser) + 1;

// The system's name of the action: "copy:" for a standard action, "zoomIn" for the others.
std::string_view menuActionName(MenuAction action);
// The receiver the action goes to.
MenuTargetKind menuActionTarget(MenuAction action);

// Receives menu actions sent to a fixed target.
class MenuTarget {
public:
    virtual ~MenuTarget() = default;
    // False for an action this target does not carry out.
    virtual bool performMenuAction(MenuAction action) = 0;
    // The action on `page` instead of the key window's page: the pointer's
    // buttons and wheel act on the page under the pointer. Actions that do not
    // act on a page are ignored.
    virtual void performPageAction(MenuAction /*action*/, WebView& /*page*/) {}
};

// Modifier masks, as the system's toolkit numbers them.
namespace ModifierMask {
inline constexpr std::uint32_t Shift = 0x20000;
inline constexpr std::uint32_t Control = 0x40000;
inline constexpr std::uint32_t Option = 0x80000;  // Alt
inline constexpr std::uint32_t Command = 0x100000;
}  // namespace ModifierMask

// Key equivalents of keys without a character, as the system's toolkit numbers them.
namespace KeyEquivalent {
inline constexpr std::string_view LeftArrow = "\uF702";
inline constexpr std::string_view RightArrow = "\uF703";
}  // namespace KeyEquivalent

struct MenuItem {
    bool isSeparator = false;
    std::string title;
    MenuAction action = MenuAction::orderFrontStandardAboutPanel;  // ignored for a separator
    std::string keyEquivalent;  // one character, or empty; an upper-case letter also requires Shift
    std::uint32_t modifierMask = 0;
    MenuTargetKind targetKind = MenuTargetKind::FirstResponder;
    MenuTarget* target = nullptr;  // set for Delegate and Updater items; not owned

    bool operator==(const MenuItem&) const = default;
};

struct Menu {
    std::optional<std::string> title;  // none: created without a title
    std::vector<MenuItem> items;
    bool operator==(const Menu&) const = default;
};

struct MenuBarItem {
    std::string title;
    Menu submenu;
    bool operator==(const MenuBarItem&) const = default;
};

using MenuBar = std::vector<MenuBarItem>;

// Names one sheet for the run; never 0.
using SheetId = std::uint64_t;

class Application {
public:
    virtual ~Application() = default;

    // A new window, not yet shown.
    virtual std::unique_ptr<Window> newWindow(Rect contentRect, unsigned styleMask) = 0;
    // The window that has keyboard focus, or nullptr.
    virtual Window* keyWindow() = 0;
    // The size of the main screen's work area (less panels), or nothing when unknown.
    virtual std::optional<Size> screenWorkArea() const = 0;

    virtual void setActivationPolicy(int policy) = 0;
    virtual void activateIgnoringOtherApps(bool flag) = 0;
    // Ends the process; no veto.
    virtual void terminate() = 0;

    // Targets in the items are not owned and must live as long as the application.
    virtual void setMainMenu(const MenuBar& menuBar) = 0;
    // The menu-bar entry (by index) whose menu lists the open windows.
    virtual void setWindowsMenu(std::size_t menuBarIndex) = 0;

    // Application-modal: blocks until answered (a nested main loop runs).
    virtual AlertResult runModal(const Alert& alert) = 0;
    // Attached to the window; returns at once; the completion runs once, on the main thread.
    virtual SheetId beginSheetModal(const Alert& alert, Window& window,
                                    std::function<void(AlertResult)> completionHandler) = 0;
    // Takes the sheet off its window unanswered, or out of the window's queue
    // before it shows; its completion never runs. Sheets already answered are
    // ignored.
    virtual void endSheet(SheetId sheet) = 0;
    // The window listing this session's downloads: shown and brought forward
    // when `present`, else only brought up to date if it is open. `chosen`
    // gets an item's index and button.
    virtual void showDownloadList(const std::vector<DownloadListItem>& /*items*/,
                                  std::function<void(std::size_t, DownloadButton)> /*chosen*/, bool /*present*/) {}
};

}  // namespace qb
