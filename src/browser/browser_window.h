#pragma once

// One top-level window with its web view: the main window or a popup. It is
// the delegate of its own web view and window.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/dialog_throttle.h"
#include "browser/hand_off_policy.h"
#include "browser/page_failure.h"
#include "browser/service_config.h"
#include "browser/site_permission_store.h"
#include "platform/platform.h"

namespace qb {

class Browser final : public NavigationDelegate,
                      public UIDelegate,
                      public WindowDelegate,
                      public std::enable_shared_from_this<Browser> {
public:
    inline static constexpr Size kMinSize{420, 400};
    inline static constexpr std::string_view kInitialTitle = "퀼베이";

    // The window is not shown; the creator places and shows it. `isPopup`
    // turns off the back/forward swipe and lets the page close the window.
    Browser(Platform& platform, const StartupConfig& config, const WebViewConfiguration& webConfiguration, Rect frame,
            bool isPopup);
    ~Browser() override;
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    Window& window() const { return *window_; }
    WebView& web() const { return *web_; }

    // Popups opened from this Browser whose windows are open, in opening order.
    std::vector<std::shared_ptr<Browser>> popups;
    // The opener; expires when the opener is released.
    std::weak_ptr<Browser> parent;
    // When set, the user's close of this window (its close button or the close
    // item) goes here and the window stays open: the owner decides. Else a
    // popup's page is asked first, and the main window just closes.
    std::function<void()> closeRequested;

    // Navigation policy.
    NavigationActionPolicy decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action) override;
    // Load events.
    void didCommitNavigation(WebView& webView) override;
    void didFinishNavigation(WebView& webView) override;
    void didFailProvisionalNavigation(WebView& webView, const LoadError& error) override;
    // Downloads.
    DownloadPolicy decidePolicyForDownload(WebView& webView, const DownloadRequest& request) override;
    // Popup windows.
    WebView* createWebView(WebView& webView, const WebViewConfiguration& configuration, const NavigationAction& action,
                           const WindowFeatures& features) override;
    void webViewDidClose(WebView& webView) override;
    bool windowShouldClose(Window& window) override;
    void windowWillClose(Window& window) override;
    // Script dialogs, as sheets on this Browser's window.
    void runJavaScriptAlertPanel(WebView& webView, const std::string& message,
                                 std::function<void()> completionHandler) override;
    void runJavaScriptConfirmPanel(WebView& webView, const std::string& message,
                                   std::function<void(bool)> completionHandler) override;
    void runJavaScriptTextInputPanel(WebView& webView, const std::string& prompt,
                                     const std::optional<std::string>& defaultText,
                                     std::function<void(std::optional<std::string>)> completionHandler) override;
    // The context menu's link entry: out through the same gate as a link click.
    void openLinkInBrowser(WebView& webView, const Url& url, std::uint64_t userAction) override;
    // The leave-page question, as a sheet on this Browser's window.
    void runBeforeUnloadConfirmPanel(WebView& webView, std::function<void(bool)> completionHandler) override;
    // The crash page, or the shown page again.
    void webContentProcessDidTerminate(WebView& webView, const WebProcessTermination& termination) override;

    // Site permissions and page notifications. Without a store every request is denied.
    // The store is not owned and outlives the Browser; popups share their opener's.
    void setSitePermissions(SitePermissionStore* store) { sitePermissions_ = store; }
    void decidePermission(WebView& webView, const PermissionRequest& request,
                          std::function<void(bool allowed)> decisionHandler) override;
    std::function<void()> showNotification(WebView& webView, const PageNotification& notification,
                                           std::function<void()> clicked) override;

private:
    bool hasParent() const { return !parent.expired(); }
    // Shows the alert as a sheet unless the page's dialogs are stopped; `answer`
    // gets the result, or a cancelled one when nothing was shown.
    void showScriptDialog(Alert alert, std::function<void(const AlertResult&)> answer);
    // Hands the URL to the system's handler if its scheme and the user action allow.
    void handOff(const Url& url, std::uint64_t userAction);
    // The offline page in place of the address that failed; the window takes
    // the product's name, and the address is loaded again when the network
    // comes back.
    void showOfflinePage(WebView& webView, const std::optional<Url>& failedURL);
    void networkBecameAvailable();

    Platform& platform_;
    const StartupConfig& config_;
    const bool isPopup_;
    std::unique_ptr<WebView> web_;
    std::unique_ptr<Window> window_;
    DialogThrottle dialogThrottle_;
    HandOffGate handOffGate_;
    // The page reloaded after its process ended, until another page commits.
    std::optional<std::string> reloadedAfterCrash_;
    OfflineReload offlineReload_;
    SitePermissionStore* sitePermissions_ = nullptr;
    // Requests waiting on a question, by origin and kind: a page that asks
    // again meanwhile gets the same answer, not a second question.
    std::map<std::pair<std::string, PermissionKind>, std::vector<std::function<void(bool)>>> pendingPermissions_;
};

}  // namespace qb
