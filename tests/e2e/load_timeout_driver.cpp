// Drives the real GTK backend and a real Browser with a short request timeout,
// which the shipped app never uses (its requests all carry 60 s): loads
// STALL_URL in a main Browser and in a popup Browser with TIMEOUT seconds and
// reports on standard output, one line each, what the two windows show once
// their loads have ended. Usage: load_timeout_driver STALL_URL TIMEOUT

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "browser/browser_window.h"
#include "browser/service_config.h"
#include "gtk/platform_gtk.h"
#include "posix/posix_download_files.h"
#include "posix/posix_services.h"

namespace {

struct Driver {
    qb::Platform& platform;
    qb::gtk::PlatformGtk& gtk;
    qb::StartupConfig config;
    double timeout;
    std::unique_ptr<qb::WebViewConfiguration> configuration = nullptr;
    std::shared_ptr<qb::Browser> main = nullptr;
    qb::Browser* popup = nullptr;
    int reported = 0;
    bool mainSeenLoading = false;
    bool popupSeenLoading = false;
    int polls = 0;
    static constexpr const char* kHeading = "(document.querySelector('h2') || {}).textContent || ''";

    void launch() {
        configuration = platform.webEngine.newConfiguration();
        configuration->setJavaScriptCanOpenWindowsAutomatically(true);
        main = std::make_shared<qb::Browser>(platform, config, *configuration, qb::Rect{0, 0, 640, 480}, false);
        main->window().center();
        main->window().makeKeyAndOrderFront();
        // A popup as a page's window.open makes it, then the same stalled request.
        const qb::NavigationAction action{std::nullopt, qb::TargetFrame::None, qb::NavigationType::Other};
        auto& mainView = static_cast<qb::gtk::WebViewGtk&>(main->web());
        const qb::gtk::WebViewConfigurationGtk popupConfiguration({true, std::nullopt}, mainView.widget());
        main->createWebView(main->web(), popupConfiguration, action, {});
        popup = main->popups.back().get();

        const qb::URLRequest request{config.kStart, qb::CachePolicy::UseProtocolCachePolicy, timeout};
        main->web().loadRequest(request);
        popup->web().loadRequest(request);
        std::printf("loading with a timeout of %g s\n", timeout);
        std::fflush(stdout);
        watch();
    }

    // Reports both windows once each has been seen loading and has stopped, and
    // the main window has something to show (or long after the timeout).
    void watch() {
        platform.mainQueue.asyncAfter(0.1, [this] {
            polls += 1;
            const bool mainLoading = webkit_web_view_is_loading(widgetOf(*main));
            const bool popupLoading = webkit_web_view_is_loading(widgetOf(*popup));
            mainSeenLoading = mainSeenLoading || mainLoading;
            popupSeenLoading = popupSeenLoading || popupLoading;
            if (!mainSeenLoading || !popupSeenLoading || mainLoading || popupLoading) return watch();
            main->web().evaluateJavaScript(kHeading, [this](qb::JavaScriptResult result) {
                const bool giveUp = polls * 0.1 > timeout + 30;
                if (result.result.value_or("").empty() && !giveUp) return watch();
                report("main", main->web());
                report("popup", popup->web());
            });
        });
    }

    static WebKitWebView* widgetOf(qb::Browser& browser) {
        return static_cast<qb::gtk::WebViewGtk&>(browser.web()).widget();
    }

    void report(const char* which, qb::WebView& view) {
        view.evaluateJavaScript(kHeading, [this, which, &view](qb::JavaScriptResult result) {
            const auto url = view.url();
            std::printf("%s: heading=%s url=%s\n", which, result.result.value_or("").c_str(),
                        url ? url->absoluteString().c_str() : "none");
            std::fflush(stdout);
            if (++reported == 2) gtk.application.terminate();
        });
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STALL_URL TIMEOUT\n", argv[0]);
        return 2;
    }
    qb::posix::PlistBundle bundle(".");
    qb::posix::SystemProcessInfo processInfo;
    qb::posix::FdStandardError standardError;
    qb::posix::PosixFileManager fileManager;
    qb::posix::PosixTaskLauncher taskLauncher;
    qb::posix::PosixDownloadFiles downloadFiles;
    qb::gtk::PlatformGtk gtk("kr.quillbay.desktop.LoadTimeoutDriver", "quillbay-load-timeout", "퀼베이");
    qb::posix::CurlHTTPSession httpSession;
    qb::Platform platform{gtk.application, gtk.webEngine,     gtk.mainQueue, gtk.workspace,     gtk.pasteboard,
                          bundle,          processInfo,       standardError, fileManager,       taskLauncher,
                          httpSession,     gtk.notifications, downloadFiles, gtk.networkMonitor};

    Driver driver{platform, gtk, qb::computeStartupConfig(qb::PlistValue{std::string(argv[1])}),
                  std::strtod(argv[2], nullptr)};
    gtk.application.setHandlers({[&driver] { driver.launch(); }, [](bool) { return true; }});
    gtk.application.run();
    return 0;
}
