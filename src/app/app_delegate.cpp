/*
 * Makes the application's long-lived objects at launch, turns menu and pointer commands into calls
 * on a web view, and decides when the process may end. Quitting is a chain of callbacks: a
 * question about running downloads, then the pages one after another, then quit(), or settleQuit()
 * when the main window was closed. The flags for open questions, a wanted quit and a running timer
 * carry the state from one callback to the next. Page commands and quitting dereference `main`, so
 * launch has to come first.
 */
#include "app/app_delegate.h"

#include "app/main_menu.h"
#include "app/page_commands.h"
#include "app/quit_policy.h"
#include "app/snapshot_line.h"
#include "browser/download_policy.h"
#include "browser/site_permissions.h"
#include "update/updater.h"

namespace qb {

// --- launch --------------------------------------------------------------------

AppDelegate::AppDelegate(Platform& platform, const StartupConfig& config, Updater& updater)
    : platform_(platform), config_(config), updater_(updater) {}

// The engine's handler captures this object and uses downloads_, so it is taken off before the
// members are destroyed. downloads_ is null when launch never ran, and then no handler was set.
AppDelegate::~AppDelegate() {
    if (downloads_) platform_.webEngine.setDownloadHandler(nullptr);
}

// The order matters: the stores and the download handler come before the main Browser, which is
// given raw pointers to the stores, and all of them are in place before the first request goes
// out.
void AppDelegate::applicationDidFinishLaunching() {
    webConfiguration_ = platform_.webEngine.newConfiguration();
    webConfiguration_->useDefaultDataStore();
    webConfiguration_->setJavaScriptCanOpenWindowsAutomatically(true);
    webConfiguration_->setApplicationNameForUserAgent(std::string(kApplicationNameForUserAgent));

    sitePermissions_ = std::make_unique<SitePermissionStore>(platform_.fileManager, platform_.webEngine,
                                                             sitePermissionsPath(platform_.processInfo.environment()));
    downloads_ = std::make_unique<Downloads>(platform_);
    // The search runs at the time of each call, so popups opened after launch are found too.
    downloads_->browserForView = [this](const WebView& view) { return browserShowing(view); };
    platform_.webEngine.setDownloadHandler(
        [this](std::unique_ptr<Download> download) { downloads_->started(std::move(download)); });
    zoomLevels_ =
        std::make_unique<ZoomStore>(platform_.fileManager, zoomLevelsPath(platform_.processInfo.environment()));
    main = std::make_shared<Browser>(platform_, config_, *webConfiguration_, kMainContentRect, /*isPopup=*/false);
    // No Dock keeps a windowless app in sight on Linux: the close is a quit.
    main->closeRequested = [this] { mainWindowCloseRequested(); };
    main->setSitePermissions(sitePermissions_.get());
    main->setZoomStore(zoomLevels_.get());
    Window& window = main->window();
    window.setFrameAutosaveName(std::string(kFrameAutosaveName));
    if (!window.setFrameUsingName(std::string(kFrameAutosaveName))) window.center();
    window.makeKeyAndOrderFront();

    buildMenu();

    const Url url = firstLoadURL(platform_.processInfo.environment(), config_.kStart);
    main->web().loadRequest(URLRequest{url, CachePolicy::UseProtocolCachePolicy, kFirstLoadTimeout});
    platform_.application.activateIgnoringOtherApps(true);
    snapshotIfAsked();
    updater_.askPagesToQuit = [this](std::function<void()> allowed, std::function<void()> kept) {
        // The main window's close already had every page let go for this quit.
        if (quitWanted_) {
            // applicationShouldHandleReopen() sets quitWanted_ back to false, so after a reopen
            // the pages are asked again.
            allowed();
            return;
        }
        askPagesToLeave(std::move(allowed), std::move(kept));
    };
    // Started only once askPagesToQuit is set, so the updater has a way to ask from its first
    // moment.
    updater_.start();
    // Off the first page's path.
    platform_.mainQueue.async([this] { downloads_->removeLeftovers(); });
}

// Walks the tree of popups with an explicit stack and compares views by address. Before launch
// `main` is empty, the null entry is skipped and the result is nullptr.
std::shared_ptr<Browser> AppDelegate::browserShowing(const WebView& view) const {
    std::vector<std::shared_ptr<Browser>> pending{main};
    while (!pending.empty()) {
        std::shared_ptr<Browser> browser = std::move(pending.back());
        pending.pop_back();
        if (!browser) continue;
        if (&browser->web() == &view) return browser;
        for (const auto& popup : browser->popups) pending.push_back(popup);
    }
    return nullptr;
}

// A timer that settleQuit() has pending is not cancelled; its next tick calls decideQuit() with
// quitWanted_ false.
bool AppDelegate::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
    // Brought back while a quit waited for an update: the quit is off.
    quitWanted_ = false;
    main->window().makeKeyAndOrderFront();
    return true;
}

// --- quitting ------------------------------------------------------------------

void AppDelegate::terminateRequested() {
    // No `kept` callback is passed: when a page refuses, the app just goes on running.
    confirmQuitWithDownloads([this] { askPagesToLeave([this] { quit(); }); });
}

// A true result from installOnQuit() means the updater takes over the ending, so terminate() is
// called only on false.
void AppDelegate::quit() {
    if (!updater_.installOnQuit()) platform_.application.terminate();
}

// settleQuit() reads both quitWanted_ and the window's visibility, so the flag is set and the
// window closed before it runs. `main` still holds the Browser after the close, which lets a
// reopen bring the same window back.
void AppDelegate::mainWindowCloseRequested() {
    confirmQuitWithDownloads([this] {
        askPagesToLeave([this] {
            quitWanted_ = true;
            main->window().close();
            settleQuit();
        });
    });
}

// `allowed` runs before this method returns when nothing is downloading, and otherwise from the
// sheet's callback. Any answer but the first button drops it.
void AppDelegate::confirmQuitWithDownloads(std::function<void()> allowed) {
    const std::size_t running = downloads_ ? downloads_->runningCount() : 0;
    if (running == 0) {
        allowed();
        return;
    }
    // A second request while the question is open adds nothing.
    if (askingDownloads_ || askingPages_) return;
    askingDownloads_ = true;
    // The sheet is attached to the main window, which may have been closed while the app waits for
    // an update.
    if (!main->window().isVisible()) main->window().makeKeyAndOrderFront();
    platform_.application.beginSheetModal(quitWhileDownloadingAlert(running), main->window(),
                                          [this, allowed = std::move(allowed)](AlertResult result) {
                                              // Cleared whatever the answer, so that a quit
                                              // refused now can be asked for again later.
                                              askingDownloads_ = false;
                                              if (result.response == kAlertFirstButtonReturn) allowed();
                                          });
}

// Decides afresh on each call from the current state. While an update runs it calls itself again
// every kUpdateWatchInterval seconds, until decideQuit() gives another answer.
void AppDelegate::settleQuit() {
    switch (decideQuit(quitWanted_, main->window().isVisible(), updater_.updateUnderWay())) {
    case QuitAction::quitNow: quit(); break;
    case QuitAction::waitForUpdate:
        // One timer at a time: without this check, each further call during the wait would start
        // its own chain of ticks.
        if (watchingUpdate_) break;
        watchingUpdate_ = true;
        platform_.mainQueue.asyncAfter(kUpdateWatchInterval, [this] {
            // Cleared before the call, or settleQuit() would take this tick for one still pending
            // and stop watching.
            watchingUpdate_ = false;
            settleQuit();
        });
        break;
    case QuitAction::keepRunning: quitWanted_ = false; break;
    }
}

void AppDelegate::askPagesToLeave(std::function<void()> allowed, std::function<void()> kept) {
    // A second request while pages are being asked adds nothing: a quit waits
    // for the first's answer, an install for the next quit.
    if (askingPages_) {
        // `kept` is called here too, so a caller that passed one always hears that its request
        // came to nothing.
        if (kept) kept();
        return;
    }
    askingPages_ = true;
    // Asked last to first: the main page, then its popups, innermost first.
    std::vector<std::weak_ptr<Browser>> pages;
    // A popup lands in the list after the page that opened it, and the list is read from its end.
    // With popups A and B on the main page and A1 on A, the list is main, B, A, A1, so the order
    // of asking is A1, A, B, main. Weak pointers let a popup go away while others are being asked.
    std::vector<std::shared_ptr<Browser>> pending{main};
    while (!pending.empty()) {
        std::shared_ptr<Browser> browser = std::move(pending.back());
        pending.pop_back();
        pages.push_back(browser);
        for (const auto& popup : browser->popups) pending.push_back(popup);
    }
    askNextPage(std::move(pages), std::move(allowed), std::move(kept));
}

// Asks one page, then continues from its answer with the shorter list; the loop itself only skips
// popups that are gone. askingPages_ stays true across all answers and is cleared before either
// callback, so a callback may begin a new round.
void AppDelegate::askNextPage(std::vector<std::weak_ptr<Browser>> pages, std::function<void()> allowed,
                              std::function<void()> kept) {
    while (!pages.empty()) {
        std::shared_ptr<Browser> browser = pages.back().lock();
        pages.pop_back();
        // A popup that closed meanwhile has nothing to ask.
        if (!browser) continue;
        // The remaining pages and both callbacks move into the lambda, so the loop must return
        // after this call and not go round again. `mutable` lets the lambda move them on to the
        // next step.
        browser->web().tryClose([this, pages = std::move(pages), allowed = std::move(allowed),
                                 kept = std::move(kept)](bool closed) mutable {
            if (!closed) {
                askingPages_ = false;
                if (kept) kept();
                return;
            }
            askNextPage(std::move(pages), std::move(allowed), std::move(kept));
        });
        return;
    }
    // Reached when no page is left to ask, which means that each one still alive has let go.
    askingPages_ = false;
    allowed();
}

// --- menu ----------------------------------------------------------------------

void AppDelegate::buildMenu() {
    // The model marks targets only by kind, so the pointers are filled in before the bar is handed
    // over. The entries are taken by reference; with copies the targets would be lost.
    MenuBar menuBar = mainMenuModel();
    for (MenuBarItem& entry : menuBar) {
        for (MenuItem& item : entry.submenu.items) {
            if (item.targetKind == MenuTargetKind::Delegate) item.target = this;
            if (item.targetKind == MenuTargetKind::Updater) item.target = &updater_;
        }
    }
    platform_.application.setMainMenu(menuBar);
    platform_.application.setWindowsMenu(kWindowsMenuIndex);
}

// True means the action was carried out here. The last group leaves the switch and gives false.
// Without a default case the compiler can warn when a new action is not listed.
bool AppDelegate::performMenuAction(MenuAction action) {
    switch (action) {
    case MenuAction::goHome: goHome(); return true;
    case MenuAction::goBack: goBack(); return true;
    case MenuAction::goForward: goForward(); return true;
    case MenuAction::reload: reload(); return true;
    case MenuAction::zoomIn: zoomIn(); return true;
    case MenuAction::zoomOut: zoomOut(); return true;
    case MenuAction::zoomReset: zoomReset(); return true;
    case MenuAction::openInBrowser: openInBrowser(); return true;
    case MenuAction::copyLink: copyLink(); return true;
    case MenuAction::find: find(); return true;
    case MenuAction::print: print(); return true;
    case MenuAction::resetSitePermissions: resetSitePermissions(); return true;
    case MenuAction::showDownloads: showDownloads(); return true;
    // The toolkit's and the updater's.
    case MenuAction::orderFrontStandardAboutPanel:
    case MenuAction::terminate:
    case MenuAction::undo:
    case MenuAction::redo:
    case MenuAction::cut:
    case MenuAction::copy:
    case MenuAction::paste:
    case MenuAction::selectAll:
    case MenuAction::toggleFullScreen:
    case MenuAction::performMiniaturize:
    case MenuAction::performClose:
    case MenuAction::checkFromMenu: break;
    }
    return false;
}

// --- page commands -------------------------------------------------------------

WebView& AppDelegate::web() const {
    // The key window is looked up on each call, so a command that needs the view twice, such as
    // zoomIn(), keeps the reference instead of calling again.
    if (Window* key = platform_.application.keyWindow()) {
        if (WebView* view = key->contentWebView()) return *view;
    }
    return main->web();
}

void AppDelegate::goHome() {
    // Works on the main window even when a popup is the key window, unlike the commands that go
    // through web().
    main->window().makeKeyAndOrderFront();
    main->web().loadRequest(URLRequest{config_.kStart, CachePolicy::UseProtocolCachePolicy, kFirstLoadTimeout});
}

void AppDelegate::goBack() { web().goBack(); }
void AppDelegate::goForward() { web().goForward(); }
void AppDelegate::reload() { web().reload(); }

void AppDelegate::zoomIn() {
    WebView& view = web();
    zoomPage(view, zoomedIn(view.pageZoom()));
}

void AppDelegate::zoomOut() {
    WebView& view = web();
    zoomPage(view, zoomedOut(view.pageZoom()));
}

// The host's kept level goes too.
void AppDelegate::zoomReset() { zoomPage(web(), kResetPageZoom); }

// The level is stored under the page's current address and applied even when no window is found;
// only the note is skipped then.
void AppDelegate::zoomPage(WebView& page, double level) {
    page.setPageZoom(level);
    if (zoomLevels_) zoomLevels_->remember(page.url(), level);
    if (Window* window = windowShowing(page)) window->showNote(zoomLevelText(level), kZoomLevelShownSeconds);
}

// The same walk as browserShowing(), with raw pointers: the result is good only as long as the
// Browser that owns the window.
Window* AppDelegate::windowShowing(const WebView& page) const {
    std::vector<Browser*> pending{main.get()};
    while (!pending.empty()) {
        Browser* browser = pending.back();
        pending.pop_back();
        if (!browser) continue;
        if (&browser->web() == &page) return &browser->window();
        for (const auto& popup : browser->popups) pending.push_back(popup.get());
    }
    return nullptr;
}

// The page comes from the caller, not from web(), so a window without the focus can be zoomed or
// moved through its history. Other actions are ignored.
void AppDelegate::performPageAction(MenuAction action, WebView& page) {
    switch (action) {
    case MenuAction::goBack: page.goBack(); break;
    case MenuAction::goForward: page.goForward(); break;
    case MenuAction::reload: page.reload(); break;
    case MenuAction::zoomIn: zoomPage(page, zoomedIn(page.pageZoom())); break;
    case MenuAction::zoomOut: zoomPage(page, zoomedOut(page.pageZoom())); break;
    case MenuAction::zoomReset: zoomPage(page, kResetPageZoom); break;
    default: break;
    }
}

void AppDelegate::openInBrowser() {
    auto url = web().url();
    if (!url) return;
    if (opensInBrowser(url->scheme())) platform_.workspace.openURL(*url);
}

void AppDelegate::copyLink() {
    auto url = web().url();
    if (!url) return;
    // Reached only with an address at hand, so a page without one leaves the clipboard as it was.
    platform_.pasteboard.clearContents();
    platform_.pasteboard.setString(url->absoluteString());
}

void AppDelegate::find() {
    if (Window* key = platform_.application.keyWindow(); key && key->contentWebView()) {
        key->showFindBar();
        return;
    }
    main->window().showFindBar();
}

void AppDelegate::print() { web().print(); }

void AppDelegate::resetSitePermissions() {
    Window* key = platform_.application.keyWindow();
    // The question goes on the key window if it shows a page, else on the main window, which may
    // be hidden and is then brought forward first.
    Window& window = key && key->contentWebView() ? *key : main->window();
    if (!window.isVisible()) window.makeKeyAndOrderFront();
    platform_.application.beginSheetModal(forgetSitePermissionsAlert(), window, [this](AlertResult result) {
        if (forgetsSitePermissions(result) && sitePermissions_) sitePermissions_->forgetAll();
    });
}

void AppDelegate::showDownloads() {
    if (downloads_) downloads_->showList();
}

// --- snapshot mode -------------------------------------------------------------

void AppDelegate::snapshotIfAsked() {
    const auto environment = platform_.processInfo.environment();
    auto snapshot = environment.find("QB_SNAPSHOT");
    // Without QB_SNAPSHOT nothing is scheduled, so QB_EVAL alone has no effect.
    if (snapshot == environment.end()) return;
    std::string outputPath = snapshot->second;

    if (auto eval = environment.find("QB_EVAL"); eval != environment.end()) {
        // The script is copied into the lambda because the environment map is gone when the timer
        // fires.
        platform_.mainQueue.asyncAfter(kEvaluationDelay, [this, script = eval->second] {
            main->web().evaluateJavaScript(script, [this](JavaScriptResult result) {
                platform_.standardError.write(evaluationLine(result.result, result.error));
            });
        });
    }
    // This timer does not wait for the script's result; a script still running at that moment is
    // pictured midway.
    platform_.mainQueue.asyncAfter(kSnapshotDelay, [this, outputPath = std::move(outputPath)] {
        main->web().takeSnapshot([this, outputPath](std::optional<std::string> png) {
            // A failed picture or write ends quietly.
            if (png) platform_.fileManager.writeFile(outputPath, *png);
        });
    });
}

}  // namespace qb
