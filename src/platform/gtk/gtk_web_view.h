#pragma once

// The web engine on WebKitGTK. Main thread only.

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/page_scripts.h"
#include "platform/web_view.h"

namespace qb::gtk {

class GtkWebEngine;
class GtkWebView;

// What a configuration carries into the views built with it.
struct WebViewSettings {
    bool javaScriptCanOpenWindowsAutomatically = false;
    std::optional<std::string> applicationNameForUserAgent;
};

class GtkWebViewConfiguration final : public WebViewConfiguration {
public:
    GtkWebViewConfiguration() = default;
    // The configuration of a new-window request: the opener's settings, tied to its view.
    GtkWebViewConfiguration(WebViewSettings settings, WebKitWebView* relatedView);

    // The data store is always the persistent one; a configuration cannot ask for less.
    void useDefaultDataStore() override {}
    void setJavaScriptCanOpenWindowsAutomatically(bool allowed) override {
        settings_.javaScriptCanOpenWindowsAutomatically = allowed;
    }
    void setApplicationNameForUserAgent(const std::string& name) override {
        settings_.applicationNameForUserAgent = name;
    }

    const WebViewSettings& settings() const { return settings_; }
    WebKitWebView* relatedView() const { return relatedView_.get(); }

private:
    WebViewSettings settings_;
    GObjectPtr<WebKitWebView> relatedView_;
};

// One web context for the whole run: persistent data under the user's data
// directory, cache under the cache directory, cookies in SQLite.
class GtkWebEngine final : public WebEngine {
public:
    GtkWebEngine() = default;
    ~GtkWebEngine() override;
    GtkWebEngine(const GtkWebEngine&) = delete;
    GtkWebEngine& operator=(const GtkWebEngine&) = delete;

    std::unique_ptr<WebViewConfiguration> newConfiguration() override;
    // The frame is not used: a view takes the size of the window it fills.
    std::unique_ptr<WebView> newWebView(Rect frame, const WebViewConfiguration& configuration) override;

    // Created on first use, after the toolkit has started.
    WebKitWebContext* context();
    // The engine's user agent up to (not including) " Version/".
    const std::string& userAgentPrefix();

private:
    GObjectPtr<WebKitWebContext> context_;
    std::optional<std::string> userAgentPrefix_;
};

class GtkWebView final : public WebView {
public:
    GtkWebView(GtkWebEngine& engine, const WebViewSettings& settings, WebKitWebView* relatedView);
    ~GtkWebView() override;
    GtkWebView(const GtkWebView&) = delete;
    GtkWebView& operator=(const GtkWebView&) = delete;

    void setNavigationDelegate(NavigationDelegate* delegate) override { navigationDelegate_ = delegate; }
    void setUIDelegate(UIDelegate* delegate) override { uiDelegate_ = delegate; }
    void setAllowsBackForwardNavigationGestures(bool allowed) override;
    // Pinch zoom is always on in WebKitGTK; there is no switch to turn it off.
    void setAllowsMagnification(bool allowed) override { allowsMagnification_ = allowed; }

    // The cache policy and the time-out have no counterpart on a WebKitGTK
    // request; the engine's defaults apply.
    void loadRequest(const URLRequest& request) override;
    void loadHTMLString(const std::string& html) override;
    void goBack() override;
    void goForward() override;
    // A page shown from a string is shown again from the same string.
    void reload() override;

    std::optional<Url> url() const override;
    std::optional<std::string> title() const override { return title_; }
    double pageZoom() const override;
    void setPageZoom(double zoom) override;

    void evaluateJavaScript(const std::string& script,
                            std::function<void(JavaScriptResult)> completionHandler) override;
    void takeSnapshot(std::function<void(std::optional<std::string> png)> completionHandler) override;

    WebKitWebView* widget() const { return view_.get(); }
    // Expires when this wrapper is destroyed; windows showing the view hold it.
    std::weak_ptr<void> lifetime() const { return alive_; }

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

    bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    GtkWidget* createWebView(WebKitNavigationAction* action);
    void pageClosed();
    void loadChanged(WebKitLoadEvent event);
    void loadFailed(WebKitLoadEvent event, const GError* error);
    void titleChanged();
    bool scriptDialog(WebKitScriptDialog* dialog);
    void linkClicked(const std::string& message);
    void windowOpenReported(const std::string& message);

    // The frame a link click navigates, from the page's click reports.
    TargetFrame consumeLinkClick(const std::string& uri);
    void finishNavigation();

    GtkWebEngine& engine_;
    WebViewSettings settings_;
    GObjectPtr<WebKitWebView> relatedView_;
    GObjectPtr<WebKitSettings> webSettings_;
    GObjectPtr<WebKitUserContentManager> contentManager_;
    GObjectPtr<WebKitWebView> view_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    NavigationDelegate* navigationDelegate_ = nullptr;
    UIDelegate* uiDelegate_ = nullptr;
    bool allowsMagnification_ = true;

    std::deque<LinkClick> linkClicks_;
    // Set between the start and the end of a page's window.open call.
    std::optional<std::optional<std::string>> windowOpenFeatures_;
    std::optional<std::string> title_;
    // The text last shown with loadHTMLString while that page is current.
    std::optional<std::string> shownHTML_;
    bool loadFailed_ = false;
};

}  // namespace qb::gtk
