#pragma once

// What the system needs of a web engine. Every call and every callback runs on
// the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/download.h"
#include "platform/permission_request.h"
#include "platform/types.h"

namespace qb {

class WebView;

// Settings a web view is created with. A configuration handed to a new-window
// request ties the new view to its opener (same data store, settings, scripts).
class WebViewConfiguration {
public:
    virtual ~WebViewConfiguration() = default;
    // Cookies, sign-in state and site storage persist across runs.
    virtual void useDefaultDataStore() = 0;
    virtual void setJavaScriptCanOpenWindowsAutomatically(bool allowed) = 0;
    // The text ends the engine's user agent, after the engine's own prefix.
    virtual void setApplicationNameForUserAgent(const std::string& name) = 0;
};

// The outcome of a script evaluation, each part already in its textual description.
struct JavaScriptResult {
    std::optional<std::string> result;  // absent for undefined/null
    std::optional<std::string> error;   // domain, code and message of a failure
};

// Answers the engine's navigation questions and load events.
class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    // Called before every navigation; the answer is given synchronously, exactly once.
    virtual NavigationActionPolicy decidePolicyForNavigationAction(WebView& webView,
                                                                   const NavigationAction& action) = 0;
    // The main frame shows a new document (also one loaded from a string).
    virtual void didCommitNavigation(WebView& /*webView*/) {}
    virtual void didFinishNavigation(WebView& webView) = 0;
    // A load that failed before any of the new page arrived.
    virtual void didFailProvisionalNavigation(WebView& webView, const LoadError& error) = 0;
    // The process that showed the page is gone; the view shows nothing until it loads again.
    virtual void webContentProcessDidTerminate(WebView& /*webView*/, const WebProcessTermination& /*termination*/) {}
};

// Answers the engine's requests for windows and script dialogs.
class UIDelegate {
public:
    virtual ~UIDelegate() = default;
    // A page asks for a new window. Answer a view built with exactly `configuration`
    // (the engine then loads the request into it), or nullptr for none. The
    // answered view stays owned by the delegate.
    virtual WebView* createWebView(WebView& webView, const WebViewConfiguration& configuration,
                                   const NavigationAction& action, const WindowFeatures& features) = 0;
    // The page asked to close its window.
    virtual void webViewDidClose(WebView& webView) = 0;
    // The page waits until the completion handler has been called, exactly once.
    virtual void runJavaScriptAlertPanel(WebView& webView, const std::string& message,
                                         std::function<void()> completionHandler) = 0;
    virtual void runJavaScriptConfirmPanel(WebView& webView, const std::string& message,
                                           std::function<void(bool)> completionHandler) = 0;
    virtual void runJavaScriptTextInputPanel(WebView& webView, const std::string& prompt,
                                             const std::optional<std::string>& defaultText,
                                             std::function<void(std::optional<std::string>)> completionHandler) = 0;
    // The user chose to open a link of the page in the default browser (the
    // context menu). `userAction` is the serial of that choice.
    virtual void openLinkInBrowser(WebView& /*webView*/, const Url& /*url*/, std::uint64_t /*userAction*/) {}
    // The page asks to print (its window.print()). `userAction` is the serial
    // of the user action the request may spend, 0 for none. True shows the
    // print dialog, and printPanelDidEnd follows once it has closed; a page
    // waits for neither.
    virtual bool shouldRunPrintPanel(WebView& /*webView*/, std::uint64_t /*userAction*/) { return false; }
    virtual void printPanelDidEnd(WebView& /*webView*/) {}
    // The page asks before it is left (a navigation or a close). The completion
    // runs exactly once: true to leave, false to stay.
    virtual void runBeforeUnloadConfirmPanel(WebView& /*webView*/, std::function<void(bool)> completionHandler) {
        completionHandler(true);
    }
    // A page asks for a power; the decision handler is called at most once,
    // now or later. A handler dropped uncalled denies.
    virtual void decidePermission(WebView& /*webView*/, const PermissionRequest& /*request*/,
                                  std::function<void(bool allowed)> decisionHandler) {
        decisionHandler(false);
    }
    // A page asks whether it holds a power, without asking for it. Nothing
    // leaves the answer to the engine.
    virtual std::optional<PermissionState> permissionState(WebView& /*webView*/, const PermissionRequest& /*request*/) {
        return std::nullopt;
    }
    // A page shows a notification. `clicked` tells the page the user clicked
    // it. Answers what takes it away when the page closes it (or nothing when
    // it was not shown).
    virtual std::function<void()> showNotification(WebView& /*webView*/, const PageNotification& /*notification*/,
                                                   std::function<void()> /*clicked*/) {
        return {};
    }
};

class WebView {
public:
    virtual ~WebView() = default;

    // Delegates are not owned; they must outlive the view or be reset first.
    virtual void setNavigationDelegate(NavigationDelegate* delegate) = 0;
    virtual void setUIDelegate(UIDelegate* delegate) = 0;
    virtual void setAllowsBackForwardNavigationGestures(bool allowed) = 0;
    virtual void setAllowsMagnification(bool allowed) = 0;

    virtual void loadRequest(const URLRequest& request) = 0;
    // Shows the text with no base URL.
    virtual void loadHTMLString(const std::string& html) = 0;
    // Shows the text in place of the page at `url`, which failed to load:
    // history keeps the address (back returns to the page before, reload
    // tries the address again), and the page's links resolve against it.
    virtual void loadAlternateHTMLString(const std::string& html, const Url& url) = 0;
    // Each is ignored when there is nothing to do.
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    // Asks the page whether it may be closed (it may ask the user first). The
    // completion runs once: true when the page allows it, false when it stays.
    // An allowed close reaches the completion only, not webViewDidClose.
    virtual void tryClose(std::function<void(bool closed)> completionHandler) = 0;

    virtual std::optional<Url> url() const = 0;
    virtual std::optional<std::string> title() const = 0;
    virtual double pageZoom() const = 0;  // 1.0 for a new view
    virtual void setPageZoom(double zoom) = 0;

    // One completion, on the main thread.
    virtual void evaluateJavaScript(const std::string& script,
                                    std::function<void(JavaScriptResult)> completionHandler) = 0;
    // One completion with the visible area encoded as PNG bytes, or nothing.
    virtual void takeSnapshot(std::function<void(std::optional<std::string> png)> completionHandler) = 0;
    // Offers the page to the system's print dialog, modal to the view's window.
    virtual void print() = 0;
    // Downloads the address as the page's own download, as if the latest user
    // action asked for it from the main frame.
    virtual void download(const Url& /*url*/) {}
};

class WebEngine {
public:
    virtual ~WebEngine() = default;
    virtual std::unique_ptr<WebViewConfiguration> newConfiguration() = 0;
    virtual std::unique_ptr<WebView> newWebView(Rect frame, const WebViewConfiguration& configuration) = 0;
    // The origins whose notification permission pages may look up without
    // asking; web processes started from now on know them.
    virtual void setNotificationPermissions(const std::vector<std::string>& /*allowedOrigins*/,
                                            const std::vector<std::string>& /*deniedOrigins*/) {}
    // Every download a page starts goes here; without a handler none is saved.
    virtual void setDownloadHandler(std::function<void(std::unique_ptr<Download>)> /*started*/) {}
};

}  // namespace qb
