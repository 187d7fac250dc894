#pragma once

// Owns the main Browser, runs the launch sequence, answers reopen and
// last-window questions, and carries the page commands and the menu.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_window.h"
#include "browser/service_config.h"
#include "platform/platform.h"

namespace qb {

class Updater;

class AppDelegate final : public MenuTarget {
public:
    inline static constexpr std::string_view kApplicationNameForUserAgent =
        "Version/18.0 Safari/605.1.15 QuillbayDesktop/1.0";
    inline static constexpr Rect kMainContentRect{0, 0, 1280, 860};
    inline static constexpr std::string_view kFrameAutosaveName = "QuillbayMain";
    inline static constexpr double kFirstLoadTimeout = 60;

    AppDelegate(Platform& platform, const StartupConfig& config, Updater& updater);

    // Toolkit messages.
    void applicationDidFinishLaunching();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The quit item or its key: every page that asks before it is left is
    // asked (popups first, then the main window); the app ends if all let go.
    void terminateRequested();
    // The user closed the main window: on Linux the app quits, as above,
    // unless an update is under way; then the window goes and the app stays
    // until the update has ended (a second launch in between keeps it).
    void mainWindowCloseRequested();
    // How often a quit waiting for an update looks again.
    inline static constexpr double kUpdateWatchInterval = 1;

    // The menu bar, built once at launch.
    void buildMenu();

    // The web view page commands act on: the key window's when it is a browser
    // window, else the main browser's.
    WebView& web() const;
    void goHome();
    void goBack();
    void goForward();
    void reload();
    void zoomIn();
    void zoomOut();
    void zoomReset();
    void openInBrowser();
    void copyLink();
    // The find bar of the window that `web` is in; the print dialog for `web`.
    void find();
    void print();
    // Forgets every answer to a permission question, once the user says so.
    void resetSitePermissions();
    bool performMenuAction(MenuAction action) override;

    // With QB_SNAPSHOT set: evaluate QB_EVAL after 5 s, picture the main page after 8 s.
    void snapshotIfAsked();

    // Empty until launch; never reassigned afterwards.
    std::shared_ptr<Browser> main;

private:
    // Runs `allowed` once every page has let go; nothing when one stays.
    void askPagesToLeave(std::function<void()> allowed);
    void askNextPage(std::vector<std::weak_ptr<Browser>> pages, std::function<void()> allowed);
    void settleQuit();

    Platform& platform_;
    const StartupConfig& config_;
    Updater& updater_;
    std::unique_ptr<WebViewConfiguration> webConfiguration_;
    bool askingPages_ = false;
    bool quitWanted_ = false;
    bool watchingUpdate_ = false;
    // Made at launch; every Browser refers to it, none owns it.
    std::unique_ptr<SitePermissionStore> sitePermissions_;
};

}  // namespace qb
