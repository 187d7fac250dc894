#pragma once

// One page view on WebKitGTK, answering the engine's signals through the
// platform's delegates. Main thread only.

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtk/context_menu_gtk.h"
#include "gtk/extra_bindings_gtk.h"
#include "gtk/gobject_ptr.h"
#include "gtk/liveness.h"
#include "gtk/page_permissions_gtk.h"
#include "gtk/page_scripts.h"
#include "gtk/web_engine_gtk.h"
#include "platform/web_view.h"

namespace qb::gtk {

class WebViewGtk final : public WebView {
public:
    WebViewGtk(WebEngineGtk& engine, const WebViewSettings& settings, WebKitWebView* relatedView);
    ~WebViewGtk() override;
    WebViewGtk(const WebViewGtk&) = delete;
    WebViewGtk& operator=(const WebViewGtk&) = delete;

    void setNavigationDelegate(NavigationDelegate* delegate) override { navigationDelegate_ = delegate; }
    void setUIDelegate(UIDelegate* delegate) override { uiDelegate_ = delegate; }
    // Only where a touchpad or touch screen is attached when the view is made.
    void setAllowsBackForwardNavigationGestures(bool allowed) override;
    // Pinch zoom is always on in WebKitGTK; there is no switch to turn it off.
    void setAllowsMagnification(bool allowed) override { allowsMagnification_ = allowed; }

    // The cache policy has no counterpart on a WebKitGTK request. The engine
    // has no timeout either: the view stops a main-frame load that has not
    // committed when the timeout runs out and reports a timed-out provisional
    // failure. Loads the page starts itself get the same 60 s.
    void loadRequest(const URLRequest& request) override;
    void loadHTMLString(const std::string& html) override;
    void loadAlternateHTMLString(const std::string& html, const Url& url) override;
    void goBack() override;
    void goForward() override;
    // A page shown from a string is shown again from the same string.
    void reload() override;
    // The engine answers only an allowed close (its "close" signal); a stay is
    // known from the leave-page answer, and a page whose process is gone or
    // hangs cannot object.
    void tryClose(std::function<void(bool closed)> completionHandler) override;

    std::optional<Url> url() const override;
    std::optional<std::string> title() const override { return title_; }
    double pageZoom() const override;
    void setPageZoom(double zoom) override;

    void evaluateJavaScript(const std::string& script,
                            std::function<void(JavaScriptResult)> completionHandler) override;
    void takeSnapshot(std::function<void(std::optional<std::string> png)> completionHandler) override;
    void print() override;

    WebKitWebView* widget() const { return view_.get(); }
    // Whether a page waits for a script dialog's answer; its web process, which
    // other pages may share, answers nothing meanwhile.
    static bool anyPageWaitsOnDialog();
    // Expires when this wrapper is destroyed; windows showing the view hold it.
    Liveness::Witness liveness() const { return liveness_.witness(); }
    // The wrapper of an engine view, or nullptr once it is gone.
    static WebViewGtk* fromWidget(WebKitWebView* view);
    // What the view knows of the page's request behind a download it started:
    // the user action and the frame of the navigation that became it.
    DownloadRequest downloadRequest(WebKitDownload* download);
    // The network process died: the page is told as after its own process ended.
    void networkProcessGone();
    void download(const Url& url) override;

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_close(WebKitWebView*, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static void on_notify_title(GObject*, GParamSpec*, gpointer);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static void on_link_click_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer);
    static void on_window_open_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer);
    // For a view whose wrapper is gone but whose widget is not yet destroyed.
    static gboolean on_decide_policy_orphaned(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                              gpointer);
    static gboolean on_script_dialog_orphaned(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static gboolean on_load_timeout(gpointer);
    static gboolean on_user_input(GtkWidget*, GdkEvent*, gpointer);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static void on_notify_uri(GObject*, GParamSpec*, gpointer);
    static void on_editor_state_changed(WebKitEditorState*, gpointer);

    bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    GtkWidget* createWebView(WebKitNavigationAction* action);
    void pageClosed();
    void loadChanged(WebKitLoadEvent event);
    void loadFailed(WebKitLoadEvent event, const char* failingURI, const GError* error);
    void titleChanged();
    void armLoadTimeout(double seconds);
    void disarmLoadTimeout();
    void loadTimedOut();
    bool scriptDialog(WebKitScriptDialog* dialog);
    void linkClicked(const std::string& message);
    void windowOpenReported(const std::string& message);
    void contextMenuChosen(ContextMenuEntry entry, const std::string& uri);
    void webProcessTerminated();
    void pagePrint(WebKitPrintOperation* operation);
    // The user action a page's request may spend now (0 for none).
    std::uint64_t activeUserAction(bool engineGesture) const;
    void finishClose(bool closed);

    // A link click no report names: allowed as a frame's, and judged again as
    // the main frame's if its response turns out to be the main frame's.
    void recheckAtResponse(const NavigationAction& action);
    bool recheckedPolicy(WebKitResponsePolicyDecision* decision);
    void finishNavigation();

    WebEngineGtk& engine_;
    WebViewSettings settings_;
    GObjectPtr<WebKitWebView> relatedView_;
    GObjectPtr<WebKitSettings> webSettings_;
    GObjectPtr<WebKitUserContentManager> contentManager_;
    GObjectPtr<WebKitWebView> view_;
    Liveness liveness_;

    NavigationDelegate* navigationDelegate_ = nullptr;
    UIDelegate* uiDelegate_ = nullptr;
    // Permission requests and notifications; reads uiDelegate_.
    std::unique_ptr<PagePermissionsGtk> permissions_;
    bool allowsMagnification_ = true;

    std::deque<LinkClick> linkClicks_;
    // The latest navigations, for the downloads they may become.
    struct NavigationFact {
        std::string uri;
        std::uint64_t userAction = 0;
        bool mainFrame = true;
    };
    std::deque<NavigationFact> navigationFacts_;
    void rememberNavigation(NavigationFact fact);
    // The main frame's document, as last committed.
    std::optional<std::string> committedURI_;
    std::optional<NavigationAction> unresolvedLinkClick_;
    // Set between the start and the end of a page's window.open call.
    std::optional<std::optional<std::string>> windowOpenFeatures_;
    std::optional<std::string> title_;
    // The text last shown with loadHTMLString while that page is current.
    std::optional<std::string> shownHTML_;
    bool loadFailed_ = false;
    // The address of the main-frame load under way, for a load that times out.
    std::string provisionalURI_;
    // The timeout of the next load to start, when loadRequest asked for it.
    std::optional<double> requestedTimeout_;
    guint loadTimeoutSource_ = 0;
    // Stopping a timed-out load raises a cancellation of its own; it is not news.
    bool swallowCancellation_ = false;
    // Counts the clicks and keys the view received: the user actions.
    std::uint64_t userActions_ = 0;
    std::optional<PointerBindingsGtk> pointerBindings_;
    // When the last of them came, in seconds of the monotonic clock.
    std::optional<double> lastUserActionTime_;
    // The address shown when loadRequest was last called, until a load starts;
    // and that address once the user chose to stay on it.
    std::optional<std::string> uriBeforeRequest_;
    std::optional<std::string> stayedURI_;
    // Completions of tryClose calls the page has not answered yet.
    std::vector<std::function<void(bool)>> closeRequests_;
};

}  // namespace qb::gtk
