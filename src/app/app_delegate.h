#pragma once

// Owns the main Browser, runs the launch sequence, answers reopen and
// last-window questions, and carries the page commands and the menu.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_window.h"
#include "browser/downloads.h"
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
    // Running downloads are cancelled and leave no file.
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Toolkit messages.
    void applicationDidFinishLaunching();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The quit item or its key: while downloads run the main window asks
    // first; then every page that asks before it is left is asked (popups
    // first, then the main window); the app ends if all let go.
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
    // The list of this session's downloads.
    void showDownloads();
    bool performMenuAction(MenuAction action) override;
    // The page commands of the pointer's inputs, on the page under the pointer.
    void performPageAction(MenuAction action, WebView& page) override;

    // With QB_SNAPSHOT set: evaluate QB_EVAL after 5 s, picture the main page after 8 s.
    void snapshotIfAsked();

    // Empty until launch; never reassigned afterwards.
    std::shared_ptr<Browser> main;

    // Every download of the pages; made at launch.
    Downloads* downloads() const { return downloads_.get(); }

private:
    // Runs `allowed` at once when no download runs, else after the main
    // window's question, if the user still quits.
    void confirmQuitWithDownloads(std::function<void()> allowed);
    // The Browser showing the view: the main one or any of its popups.
    std::shared_ptr<Browser> browserShowing(const WebView& view) const;
    // Runs `allowed` once every page has let go, `kept` when one stays or
    // the pages are being asked already.
    void askPagesToLeave(std::function<void()> allowed, std::function<void()> kept = {});
    void askNextPage(std::vector<std::weak_ptr<Browser>> pages, std::function<void()> allowed,
                     std::function<void()> kept);
    void settleQuit();
    // Ends the app, through the installer when an update waits for the quit.
    void quit();
    // Sets the page's zoom, keeps it for the page's host, and shows it over the page.
    void zoomPage(WebView& page, double level);
    // The window showing the page, main or popup; nullptr when none does.
    Window* windowShowing(const WebView& page) const;

    Platform& platform_;
    const StartupConfig& config_;
    Updater& updater_;
    std::unique_ptr<WebViewConfiguration> webConfiguration_;
    bool askingPages_ = false;
    bool quitWanted_ = false;
    bool watchingUpdate_ = false;
    // Made at launch; every Browser refers to it, none owns it.
    std::unique_ptr<SitePermissionStore> sitePermissions_;
    bool askingDownloads_ = false;
    std::unique_ptr<Downloads> downloads_;
    std::unique_ptr<ZoomStore> zoomLevels_;
};

}  // namespace qb
