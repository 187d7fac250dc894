#pragma once

// Owns the main Browser, runs the launch sequence, answers reopen and
// last-window questions, and carries the page commands and the menu.

#include <memory>
#include <string>
#include <string_view>

#include "app/startup_config.h"
#include "browser/browser_window.h"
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
    // Forgets every answer to a permission question.
    void resetSitePermissions();
    void performMenuAction(std::string_view action) override;

    // With QB_SNAPSHOT set: evaluate QB_EVAL after 5 s, picture the main page after 8 s.
    void snapshotIfAsked();

    // Empty until launch; never reassigned afterwards.
    std::shared_ptr<Browser> main;

private:
    Platform& platform_;
    const StartupConfig& config_;
    Updater& updater_;
    std::unique_ptr<WebViewConfiguration> webConfiguration_;
    // Made at launch; every Browser refers to it, none owns it.
    std::unique_ptr<SitePermissionStore> sitePermissions_;
};

}  // namespace qb
