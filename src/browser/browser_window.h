#pragma once

// One top-level window with its web view: the main window or a popup. It is
// the delegate of its own web view and window.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/dialog_throttle.h"
#include "browser/download_policy.h"
#include "browser/hand_off_policy.h"
#include "browser/page_failure.h"
#include "browser/page_notifications.h"
#include "browser/service_config.h"
#include "browser/site_permission_store.h"
#include "browser/zoom_store.h"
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
    // The page's print dialog counts as one of its dialogs, and needs a user action.
    bool shouldRunPrintPanel(WebView& webView, std::uint64_t userAction) override;
    void printPanelDidEnd(WebView& webView) override;
    // The context menu's link entry: out through the same gate as a link click.
    void openLinkInBrowser(WebView& webView, const Url& url, std::uint64_t userAction) override;
    // The leave-page question, as a sheet on this Browser's window.
    void runBeforeUnloadConfirmPanel(WebView& webView, std::function<void(bool)> completionHandler) override;
    // The crash page, or the shown page again.
    void webContentProcessDidTerminate(WebView& webView, const WebProcessTermination& termination) override;

    // Site permissions and page notifications. Without a store every request is denied.
    // The store is not owned and outlives the Browser; popups share their opener's.
    void setSitePermissions(SitePermissionStore* store) { sitePermissions_ = store; }
    // Each committed page takes the zoom kept for its host. Not owned, outlives
    // the Browser; popups share their opener's. Without one the zoom stays.
    void setZoomStore(ZoomStore* store) { zoomLevels_ = store; }
    void decidePermission(WebView& webView, const PermissionRequest& request,
                          std::function<void(bool allowed)> decisionHandler) override;
    std::optional<PermissionState> permissionState(WebView& webView, const PermissionRequest& request) override;
    std::function<void()> showNotification(WebView& webView, const PageNotification& notification,
                                           std::function<void()> clicked) override;

    // Downloads. Whether the window lets a download of its page be saved: by
    // where it comes from and the user action behind it; `decided` runs once,
    // now or after the window's question.
    void decideDownload(const DownloadRequest& request, std::function<void(DownloadPolicy)> decided);
    // A download's end message on this window, until it is closed, the next
    // page commits or kDownloadMessageSeconds pass (longer while the pointer
    // rests on it); a shown message that stays (a failure) is kept, any other
    // is replaced.
    // `chosen` gets the button and what tells the message that nothing opened
    // the file (safe to call after the message has gone).
    void showDownloadMessage(const DownloadMessage& message,
                             std::function<void(DownloadButton, std::function<void()> noProgram)> chosen);
    // Whether this window has the keyboard.
    bool isFocused() const;

private:
    bool hasParent() const { return !parent.expired(); }
    void removeDownloadMessage(std::uint64_t token);
    // Takes the message away kDownloadMessageSeconds from now, or later while the pointer rests on it.
    void expireDownloadMessage(std::uint64_t token);
    // Shows the alert as a sheet unless the page's dialogs are stopped; `answer`
    // gets the result, or a cancelled one when nothing was shown.
    void showScriptDialog(Alert alert, std::function<void(const AlertResult&)> answer);
    // A page's dialog has closed; the next one within the close follow may offer to stop them.
    void pageDialogEnded(bool suppress);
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
    // Hand-off questions on screen, by serial. They belong to the site the
    // window shows (its committed host, not the address of a load still
    // pending) and go when another site's page commits.
    std::map<std::uint64_t, SheetId> handOffQuestions_;
    std::uint64_t lastHandOffQuestion_ = 0;
    std::optional<std::string> committedHost_;
    DownloadGate downloadGate_;
    // Downloads waiting on the window's question about their user action.
    std::vector<std::function<void(DownloadPolicy)>> downloadsAsking_;
    struct ShownDownloadMessage {
        std::uint64_t token;
        DownloadMessage::Kind kind;
        std::unique_ptr<DownloadMessageView> view;
    };
    std::vector<ShownDownloadMessage> downloadMessages_;
    std::uint64_t downloadMessageTokens_ = 0;
    // The next commit shows the page again after its process ended: the messages stay.
    bool keepMessagesOnCommit_ = false;
    // The page reloaded after its process ended, until another page commits.
    std::optional<std::string> reloadedAfterCrash_;
    OfflineReload offlineReload_;
    SitePermissionStore* sitePermissions_ = nullptr;
    NotificationRate notificationRate_;
    ZoomStore* zoomLevels_ = nullptr;
    // Requests waiting on a question, by origin and kind: a page that asks
    // again meanwhile gets the same answer, not a second question. A question
    // belongs to the page that asked; it goes when another page commits.
    struct PendingPermission {
        SheetId question = 0;
        std::vector<std::function<void(bool)>> handlers;
    };
    std::map<std::pair<std::string, PermissionKind>, PendingPermission> pendingPermissions_;
    void withdrawPermissionQuestions();
    // What a request gets without the question; without a store, a denial.
    PermissionDecision permissionDecision(const PermissionRequest& request) const;
};

}  // namespace qb
