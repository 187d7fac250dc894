#include "gtk/web_view_gtk.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "browser/hand_off_policy.h"
#include "browser/spell_checking.h"
#include "gtk/deferred_destroy.h"
#include "gtk/print_dialog_gtk.h"

namespace qb::gtk {

namespace {

constexpr std::size_t kMaxPendingLinkClicks = 16;
// What a request carries unless it says otherwise.
constexpr double kDefaultRequestTimeout = 60;

guint milliseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    return seconds >= 4e6 ? 4000000000u : static_cast<guint>(seconds * 1000.0);
}

// Takes over a string the engine allocated.
std::string ownedString(gchar* text) {
    g_autofree gchar* owned = text;
    return owned ? owned : "";
}

// Whether a touchpad or touch screen is attached: the only devices that swipe.
bool canSwipe() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    if (!seat) return false;
    GList* devices = gdk_seat_get_slaves(seat, GDK_SEAT_CAPABILITY_ALL_POINTING);
    bool found = false;
    for (GList* item = devices; item && !found; item = item->next) {
        const GdkInputSource source = gdk_device_get_source(GDK_DEVICE(item->data));
        found = source == GDK_SOURCE_TOUCHPAD || source == GDK_SOURCE_TOUCHSCREEN;
    }
    g_list_free(devices);
    return found;
}

NavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER: break;
    }
    return NavigationType::Other;
}

bool isShowableResponse(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    if (!disposition) return true;
    std::string kind(disposition, std::strcspn(disposition, "; \t"));
    for (char& c : kind) c = g_ascii_tolower(c);
    return kind != "attachment";
}

std::string requestURI(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

double monotonicSeconds() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

// Paste is offered exactly where the selection is editable.
bool selectionEditable(WebKitEditorState* state) { return webkit_editor_state_is_paste_available(state); }

// The engine's cancellation and policy interruption carry the codes the core
// knows; no other failure may pose as either.
LoadError loadError(const GError* error, const char* failingURI = nullptr) {
    LoadError result;
    // A refused certificate or handshake: the engine's TLS handler is left
    // unconnected, so the failure arrives here in the TLS domain.
    result.insecureConnection = error->domain == G_TLS_ERROR;
    if (failingURI) result.failingURL = Url::parseEncodingInvalidCharacters(failingURI);
    result.domain = g_quark_to_string(error->domain);
    result.description = error->message ? error->message : "";
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        result.code = kLoadErrorCancelled;
    } else if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                               WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        result.code = kLoadErrorFrameLoadInterruptedByPolicyChange;
    } else if (error->code == kLoadErrorCancelled || error->code == kLoadErrorFrameLoadInterruptedByPolicyChange) {
        result.code = -1;
    } else {
        result.code = error->code;
    }
    return result;
}

std::string errorDescription(const GError* error) {
    return std::string(g_quark_to_string(error->domain)) + ", " + std::to_string(error->code) + ", " +
           (error->message ? error->message : "");
}

// A script's value as the system describes it: strings as they are, numbers
// in their shortest decimal form, booleans as 1 and 0, nothing for
// undefined and null, arrays and objects as JSON.
JavaScriptResult describeValue(JSCValue* value) {
    JavaScriptResult result;
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return result;
    if (jsc_value_is_boolean(value)) {
        result.result.emplace(1, jsc_value_to_boolean(value) ? '1' : '0');
    } else if (jsc_value_is_array(value) || (jsc_value_is_object(value) && !jsc_value_is_function(value))) {
        gchar* json = jsc_value_to_json(value, 0);
        result.result = json ? ownedString(json) : ownedString(jsc_value_to_string(value));
    } else {
        result.result = ownedString(jsc_value_to_string(value));
    }
    return result;
}

std::optional<std::string> messageText(WebKitJavascriptResult* message) {
    JSCValue* value = message ? webkit_javascript_result_get_js_value(message) : nullptr;
    if (!value || !jsc_value_is_string(value)) return std::nullopt;
    return ownedString(jsc_value_to_string(value));
}

// One script dialog the page waits on. The dialog is answered exactly once:
// by the delegate's completion, or with the engine's default when the
// completion is dropped uncalled.
int waitingPages = 0;

class PendingScriptDialog {
public:
    explicit PendingScriptDialog(WebKitScriptDialog* dialog) : dialog_(webkit_script_dialog_ref(dialog)) {
        ++waitingPages;
    }
    ~PendingScriptDialog() { close(); }
    PendingScriptDialog(const PendingScriptDialog&) = delete;
    PendingScriptDialog& operator=(const PendingScriptDialog&) = delete;

    void confirm(bool confirmed) {
        if (dialog_) webkit_script_dialog_confirm_set_confirmed(dialog_, confirmed);
        close();
    }
    void answerPrompt(const std::optional<std::string>& text) {
        // No text set: the page receives null.
        if (dialog_ && text) webkit_script_dialog_prompt_set_text(dialog_, text->c_str());
        close();
    }
    void close() {
        if (WebKitScriptDialog* dialog = std::exchange(dialog_, nullptr)) {
            --waitingPages;
            // Answered inside the engine's own signal, the dialog is completed
            // by the engine when the signal returns; closing it here too would
            // release it twice.
            if (!inSignal_) webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
        }
    }
    void signalReturned() { inSignal_ = false; }

private:
    WebKitScriptDialog* dialog_;
    bool inSignal_ = true;
};

struct EvaluationRequest {
    std::function<void(JavaScriptResult)> completion;
};

struct SnapshotRequest {
    std::function<void(std::optional<std::string>)> completion;
};

// Ties an engine view to its wrapper, for signals that name only the view.
GQuark wrapperQuark() { return g_quark_from_static_string("qb-web-view-gtk"); }

cairo_status_t appendPNGBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// --- view ------------------------------------------------------------------

bool WebViewGtk::anyPageWaitsOnDialog() { return waitingPages > 0; }

WebViewGtk::WebViewGtk(WebEngineGtk& engine, const WebViewSettings& settings, WebKitWebView* relatedView)
    : engine_(engine), settings_(settings), relatedView_(GObjectPtr<WebKitWebView>::retain(relatedView)) {
    // The context before the first settings object: creating it starts the
    // network process, which then starts up beside the engine's first-use set-up.
    if (!relatedView_) engine_.context();
    // Every view has settings of its own, so that a popup's gestures do not
    // switch its opener's; their values come from the configuration.
    webSettings_ = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(webSettings_.get(),
                                                                  settings_.javaScriptCanOpenWindowsAutomatically);
    // The engine's default already; stated, as no frame may take the window to a data: page.
    webkit_settings_set_allow_top_navigation_to_data_urls(webSettings_.get(), FALSE);
    engine_.applyHardwareAcceleration(webSettings_.get());
    if (settings_.applicationNameForUserAgent) {
        const std::string agent = engine_.userAgentPrefix() + " " + *settings_.applicationNameForUserAgent;
        webkit_settings_set_user_agent(webSettings_.get(), agent.c_str());
    }

    // A content manager per view: script messages name no view, so the
    // manager they arrive on tells whose page sent them.
    contentManager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_in_world(contentManager_.get(), kLinkClickHandler,
                                                                         kScriptWorld);
    webkit_user_content_manager_register_script_message_handler(contentManager_.get(), kWindowOpenHandler);
    WebKitUserScript* clickScript =
        webkit_user_script_new_for_world(kLinkClickScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(contentManager_.get(), clickScript);
    webkit_user_script_unref(clickScript);
    WebKitUserScript* openScript =
        webkit_user_script_new(kWindowOpenScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contentManager_.get(), openScript);
    webkit_user_script_unref(openScript);
    g_signal_connect(contentManager_.get(), (std::string("script-message-received::") + kLinkClickHandler).c_str(),
                     G_CALLBACK(on_link_click_message), this);
    g_signal_connect(contentManager_.get(), (std::string("script-message-received::") + kWindowOpenHandler).c_str(),
                     G_CALLBACK(on_window_open_message), this);
    permissions_ = std::make_unique<PagePermissionsGtk>(*this, contentManager_.get(), uiDelegate_);

    // A related view shares its opener's context, data store and web process;
    // the engine insists on that for views answered to a new-window request.
    GObject* object = relatedView_
                          ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", relatedView_.get(),
                                                               "settings", webSettings_.get(), "user-content-manager",
                                                               contentManager_.get(), nullptr))
                          : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine_.context(),
                                                               "settings", webSettings_.get(), "user-content-manager",
                                                               contentManager_.get(), nullptr));
    view_ = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(object));
    gtk_widget_show(GTK_WIDGET(view_.get()));

    g_object_set_qdata(G_OBJECT(view_.get()), wrapperQuark(), this);
    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_.get(), "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_.get(), "close", G_CALLBACK(on_close), this);
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_.get(), "notify::title", G_CALLBACK(on_notify_title), this);
    g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(on_script_dialog), this);
    g_signal_connect(view_.get(), "button-press-event", G_CALLBACK(on_user_input), this);
    g_signal_connect(view_.get(), "key-press-event", G_CALLBACK(on_user_input), this);
    g_signal_connect(view_.get(), "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(view_.get(), "print", G_CALLBACK(on_print), this);
    pointerBindings_.emplace(GTK_WIDGET(view_.get()),
                             [this](MenuAction action) { return engine_.performPageAction(action, *this); });
    g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view_.get(), "notify::uri", G_CALLBACK(on_notify_uri), this);
    g_signal_connect(webkit_web_view_get_editor_state(view_.get()), "changed", G_CALLBACK(on_editor_state_changed),
                     this);
    permissions_->attach(view_.get());
    engine_.addView(this);
}

// The page moved on by itself (its history, a fragment): its address is news again.
void WebViewGtk::on_notify_uri(GObject*, GParamSpec*, gpointer self) {
    static_cast<WebViewGtk*>(self)->stayedURI_.reset();
}

void WebViewGtk::on_editor_state_changed(WebKitEditorState* state, gpointer self) {
    auto* view = static_cast<WebViewGtk*>(self);
    if (userPutCaret(selectionEditable(state), view->lastUserActionTime_, monotonicSeconds()))
        view->engine_.userEdited();
}

gboolean WebViewGtk::on_user_input(GtkWidget*, GdkEvent* event, gpointer self) {
    auto* view = static_cast<WebViewGtk*>(self);
    ++view->userActions_;
    view->lastUserActionTime_ = monotonicSeconds();
    if (event->type == GDK_KEY_PRESS && selectionEditable(webkit_web_view_get_editor_state(view->view_.get())))
        view->engine_.userEdited();
    return FALSE;
}

void WebViewGtk::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    static_cast<WebViewGtk*>(self)->webProcessTerminated();
}

WebViewGtk::~WebViewGtk() {
    engine_.removeView(this);
    liveness_.end();
    g_object_set_qdata(G_OBJECT(view_.get()), wrapperQuark(), nullptr);
    pointerBindings_.reset();
    permissions_.reset();
    disarmLoadTimeout();
    // A page going away cannot object to its close.
    finishClose(true);
    g_signal_handlers_disconnect_by_data(contentManager_.get(), this);
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_editor_state(view_.get()), this);
    // Until it is gone the page gets nothing more: no navigation, no window,
    // and no dialog of the engine's own.
    webkit_web_view_stop_loading(view_.get());
    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy_orphaned), nullptr);
    g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(on_script_dialog_orphaned), nullptr);
    // This may run inside one of the view's own signals; it goes later.
    destroyWidgetLater(GTK_WIDGET(view_.release()));
}

WebViewGtk* WebViewGtk::fromWidget(WebKitWebView* view) {
    return view ? static_cast<WebViewGtk*>(g_object_get_qdata(G_OBJECT(view), wrapperQuark())) : nullptr;
}

void WebViewGtk::rememberNavigation(NavigationFact fact) {
    navigationFacts_.push_back(std::move(fact));
    while (navigationFacts_.size() > kMaxPendingLinkClicks) navigationFacts_.pop_front();
}

DownloadRequest WebViewGtk::downloadRequest(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uriText = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string uri = uriText ? uriText : "";
    DownloadRequest result;
    result.url = Url::parseEncodingInvalidCharacters(uri);
    // Not asked for by any navigation the view saw: no user action, no frame.
    result.mainFrame = false;
    for (auto fact = navigationFacts_.rbegin(); fact != navigationFacts_.rend(); ++fact) {
        if (fact->uri != uri) continue;
        result.userAction = fact->userAction;
        result.mainFrame = fact->mainFrame;
        navigationFacts_.erase(std::next(fact).base());
        break;
    }
    SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    if (const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr)
        result.referrer = Url::parseEncodingInvalidCharacters(referrer);
    if (committedURI_) result.pageURL = Url::parseEncodingInvalidCharacters(*committedURI_);
    return result;
}

void WebViewGtk::download(const Url& url) {
    rememberNavigation({url.absoluteString(), userActions_, true});
    webkit_web_view_download_uri(view_.get(), url.absoluteString().c_str());
}

void WebViewGtk::setAllowsBackForwardNavigationGestures(bool allowed) {
    // With gestures on, the engine keeps a picture of every page left for the swipe,
    // about 1 MiB a page up to 400 MiB; where nothing can swipe that is memory for nothing.
    webkit_settings_set_enable_back_forward_navigation_gestures(webSettings_.get(), allowed && canSwipe());
}

void WebViewGtk::loadRequest(const URLRequest& request) {
    // The engine reports the requested address at once, and keeps it when the
    // page then asks and the user stays; the page shown is this one.
    const char* shown = webkit_web_view_get_uri(view_.get());
    uriBeforeRequest_ = shown ? shown : "";
    stayedURI_.reset();
    shownHTML_.reset();
    requestedTimeout_ = request.timeoutInterval;
    g_autoptr(WebKitURIRequest) uriRequest = webkit_uri_request_new(request.url.absoluteString().c_str());
    webkit_web_view_load_request(view_.get(), uriRequest);
}

void WebViewGtk::loadHTMLString(const std::string& html) {
    // Kept to answer reload: the engine would reload an empty about:blank.
    shownHTML_ = html;
    webkit_web_view_load_html(view_.get(), html.c_str(), nullptr);
}

void WebViewGtk::loadAlternateHTMLString(const std::string& html, const Url& url) {
    // Reload asks for the address again, not for this text.
    shownHTML_.reset();
    webkit_web_view_load_alternate_html(view_.get(), html.c_str(), url.absoluteString().c_str(), nullptr);
}

void WebViewGtk::tryClose(std::function<void(bool closed)> completionHandler) {
    closeRequests_.push_back(std::move(completionHandler));
    if (closeRequests_.size() > 1) return;
    if (!webkit_web_view_get_is_web_process_responsive(view_.get())) {
        finishClose(true);
        return;
    }
    // Emits "close" at once when the page has no process, else when it answers.
    webkit_web_view_try_close(view_.get());
}

void WebViewGtk::finishClose(bool closed) {
    auto waiting = std::exchange(closeRequests_, {});
    for (auto& completion : waiting) completion(closed);
}

void WebViewGtk::goBack() {
    if (webkit_web_view_can_go_back(view_.get())) webkit_web_view_go_back(view_.get());
}

void WebViewGtk::goForward() {
    if (webkit_web_view_can_go_forward(view_.get())) webkit_web_view_go_forward(view_.get());
}

void WebViewGtk::reload() {
    if (shownHTML_) {
        webkit_web_view_load_html(view_.get(), shownHTML_->c_str(), nullptr);
    } else {
        webkit_web_view_reload(view_.get());
    }
}

std::optional<Url> WebViewGtk::url() const {
    if (stayedURI_) return Url::parseEncodingInvalidCharacters(*stayedURI_);
    const char* uri = webkit_web_view_get_uri(view_.get());
    if (!uri) return std::nullopt;
    return Url::parseEncodingInvalidCharacters(uri);
}

double WebViewGtk::pageZoom() const { return webkit_web_view_get_zoom_level(view_.get()); }

void WebViewGtk::setPageZoom(double zoom) { webkit_web_view_set_zoom_level(view_.get(), zoom); }

void WebViewGtk::evaluateJavaScript(const std::string& script,
                                    std::function<void(JavaScriptResult)> completionHandler) {
    auto* request = new EvaluationRequest{std::move(completionHandler)};
    webkit_web_view_evaluate_javascript(
        view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* asyncResult, gpointer data) {
            std::unique_ptr<EvaluationRequest> request(static_cast<EvaluationRequest*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
            JavaScriptResult result =
                error ? JavaScriptResult{std::nullopt, errorDescription(error)} : describeValue(value);
            if (request->completion) request->completion(std::move(result));
        },
        request);
}

void WebViewGtk::takeSnapshot(std::function<void(std::optional<std::string>)> completionHandler) {
    auto* request = new SnapshotRequest{std::move(completionHandler)};
    webkit_web_view_get_snapshot(
        view_.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* asyncResult, gpointer data) {
            std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
            g_autoptr(GError) error = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
            std::optional<std::string> png;
            if (surface) {
                std::string bytes;
                if (cairo_surface_write_to_png_stream(surface, appendPNGBytes, &bytes) == CAIRO_STATUS_SUCCESS)
                    png = std::move(bytes);
                cairo_surface_destroy(surface);
            }
            if (request->completion) request->completion(std::move(png));
        },
        request);
}

void WebViewGtk::print() { runPrintDialog(view_.get()); }

// --- signal trampolines ----------------------------------------------------

gboolean WebViewGtk::on_decide_policy_orphaned(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType,
                                               gpointer) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean WebViewGtk::on_script_dialog_orphaned(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }

gboolean WebViewGtk::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
    return static_cast<WebViewGtk*>(self)->decidePolicy(decision, type);
}

GtkWidget* WebViewGtk::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    return static_cast<WebViewGtk*>(self)->createWebView(action);
}

void WebViewGtk::on_close(WebKitWebView*, gpointer self) { static_cast<WebViewGtk*>(self)->pageClosed(); }

void WebViewGtk::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    static_cast<WebViewGtk*>(self)->loadChanged(event);
}

gboolean WebViewGtk::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failingURI, GError* error,
                                    gpointer self) {
    static_cast<WebViewGtk*>(self)->loadFailed(event, failingURI, error);
    // Handled, always: the engine's own error page never replaces the view's content.
    return TRUE;
}

void WebViewGtk::on_notify_title(GObject*, GParamSpec*, gpointer self) {
    static_cast<WebViewGtk*>(self)->titleChanged();
}

gboolean WebViewGtk::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    return static_cast<WebViewGtk*>(self)->scriptDialog(dialog);
}

gboolean WebViewGtk::on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                     gpointer self) {
    Liveness::Witness alive = static_cast<WebViewGtk*>(self)->liveness();
    replaceContextMenu(menu, hit, webkit_web_view_can_go_back(view), webkit_web_view_can_go_forward(view),
                       [self, alive](ContextMenuEntry entry, const std::string& uri) {
                           if (alive.alive()) static_cast<WebViewGtk*>(self)->contextMenuChosen(entry, uri);
                       });
    return FALSE;
}

// The page's window.print(): the same dialog as the menu's, one at a time,
// when the delegate lets the page have it; else the page's call returns at once.
gboolean WebViewGtk::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
    static_cast<WebViewGtk*>(self)->pagePrint(operation);
    return TRUE;
}

void WebViewGtk::on_link_click_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
    if (auto text = messageText(message)) static_cast<WebViewGtk*>(self)->linkClicked(*text);
}

void WebViewGtk::on_window_open_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
    if (auto text = messageText(message)) static_cast<WebViewGtk*>(self)->windowOpenReported(*text);
}

// --- handlers --------------------------------------------------------------

bool WebViewGtk::decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        if (recheckedPolicy(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
            webkit_policy_decision_ignore(decision);
            return true;
        }
        // What the view cannot show becomes a download; the download asks the
        // delegate before it writes anything.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (isShowableResponse(response)) {
            webkit_policy_decision_use(decision);
            return true;
        }
        // Only now does the engine tell the main frame's navigation from a sub-frame's.
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        const bool mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(response);
        auto fact = std::find_if(navigationFacts_.rbegin(), navigationFacts_.rend(),
                                 [&](const NavigationFact& f) { return uri && f.uri == uri; });
        if (fact != navigationFacts_.rend()) {
            fact->mainFrame = mainFrame;
        } else if (uri) {
            rememberNavigation({uri, 0, mainFrame});
        }
        webkit_policy_decision_download(decision);
        return true;
    }

    WebKitNavigationAction* engineAction =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = requestURI(engineAction);
    NavigationAction action;
    action.url = Url::parseEncodingInvalidCharacters(uri);
    action.navigationType = navigationType(webkit_navigation_action_get_navigation_type(engineAction));
    action.userAction = activeUserAction(webkit_navigation_action_is_user_gesture(engineAction));
    unresolvedLinkClick_.reset();
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        action.targetFrame = TargetFrame::None;
        if (action.navigationType == NavigationType::LinkActivated) matchLinkClick(linkClicks_, uri);
    } else if (action.navigationType == NavigationType::LinkActivated) {
        // A download is the clicking frame's, whatever frame the link targets.
        auto report = std::find_if(linkClicks_.rbegin(), linkClicks_.rend(),
                                   [&](const LinkClick& click) { return click.href == uri; });
        const bool fromTop = report != linkClicks_.rend() && report->isTop;
        const std::optional<TargetFrame> frame = matchLinkClick(linkClicks_, uri);
        action.targetFrame = frame.value_or(TargetFrame::Sub);
        if (!frame) recheckAtResponse(action);
        rememberNavigation({uri, action.userAction, fromTop});
    } else {
        action.targetFrame = TargetFrame::Main;
        // Its response tells whether it was the main frame's.
        rememberNavigation({uri, action.userAction, true});
    }

    if (!navigationDelegate_) return false;
    const NavigationActionPolicy policy = navigationDelegate_->decidePolicyForNavigationAction(*this, action);
    if (policy == NavigationActionPolicy::Allow) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return true;
}

void WebViewGtk::recheckAtResponse(const NavigationAction& action) {
    unresolvedLinkClick_ = action;
    unresolvedLinkClick_->targetFrame = TargetFrame::Main;
}

// The engine tells main frame from sub-frame only for a response; an
// unreported link click that fetched the main frame's document is judged again
// as the main frame's, and dropped if that sends it out.
bool WebViewGtk::recheckedPolicy(WebKitResponsePolicyDecision* decision) {
    if (!unresolvedLinkClick_ || !webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
    const NavigationAction action = *std::exchange(unresolvedLinkClick_, std::nullopt);
    if (!navigationDelegate_) return false;
    return navigationDelegate_->decidePolicyForNavigationAction(*this, action) == NavigationActionPolicy::Cancel;
}

void WebViewGtk::linkClicked(const std::string& message) {
    auto click = parseLinkClick(message);
    if (!click) return;
    linkClicks_.push_back(std::move(*click));
    while (linkClicks_.size() > kMaxPendingLinkClicks) linkClicks_.pop_front();
}

void WebViewGtk::windowOpenReported(const std::string& message) {
    auto report = parseWindowOpenMessage(message);
    if (!report) return;
    if (report->begins) {
        windowOpenFeatures_ = report->features;
    } else {
        windowOpenFeatures_.reset();
    }
}

GtkWidget* WebViewGtk::createWebView(WebKitNavigationAction* engineAction) {
    NavigationAction action;
    action.url = Url::parseEncodingInvalidCharacters(requestURI(engineAction));
    action.targetFrame = TargetFrame::None;
    action.navigationType = navigationType(webkit_navigation_action_get_navigation_type(engineAction));
    action.userAction = activeUserAction(webkit_navigation_action_is_user_gesture(engineAction));

    // Only a script's window.open can ask for a size; links and forms never do.
    WindowFeatures features;
    auto reported = std::exchange(windowOpenFeatures_, std::nullopt);
    if (reported && *reported && action.navigationType != NavigationType::LinkActivated &&
        action.navigationType != NavigationType::FormSubmitted)
        features = parseWindowFeatures(**reported);

    if (!uiDelegate_) return nullptr;
    const WebViewConfigurationGtk configuration(settings_, view_.get());
    const Liveness::Witness alive = liveness_.witness();
    WebView* answer = uiDelegate_->createWebView(*this, configuration, action, features);
    if (!alive.alive() || !answer) return nullptr;
    // Only a view tied to this one may be answered; the engine rejects any other.
    auto* created = dynamic_cast<WebViewGtk*>(answer);
    if (!created || created->relatedView_.get() != view_.get()) return nullptr;
    return GTK_WIDGET(created->view_.get());
}

std::uint64_t WebViewGtk::activeUserAction(bool engineGesture) const {
    return qb::activeUserAction(userActions_, lastUserActionTime_, monotonicSeconds(), engineGesture);
}

void WebViewGtk::pagePrint(WebKitPrintOperation* operation) {
    if (!uiDelegate_ || !uiDelegate_->shouldRunPrintPanel(*this, activeUserAction(false))) return;
    const Liveness::Witness alive = liveness_.witness();
    const bool shown = runPrintDialog(view_.get(), operation);
    if (shown && alive.alive() && uiDelegate_) uiDelegate_->printPanelDidEnd(*this);
}

void WebViewGtk::pageClosed() {
    // The answer to tryClose, not the page's own window.close().
    if (!closeRequests_.empty()) {
        finishClose(true);
        return;
    }
    if (uiDelegate_) uiDelegate_->webViewDidClose(*this);
}

void WebViewGtk::networkProcessGone() {
    if (navigationDelegate_)
        navigationDelegate_->webContentProcessDidTerminate(
            *this, WebProcessTermination{monotonicSeconds(), lastUserActionTime_});
}

void WebViewGtk::webProcessTerminated() {
    disarmLoadTimeout();
    loadFailed_ = true;
    const Liveness::Witness alive = liveness_.witness();
    // A page without a process cannot object to its close.
    finishClose(true);
    if (!alive.alive() || !navigationDelegate_) return;
    navigationDelegate_->webContentProcessDidTerminate(*this,
                                                       WebProcessTermination{monotonicSeconds(), lastUserActionTime_});
}

void WebViewGtk::loadChanged(WebKitLoadEvent event) {
    switch (event) {
    case WEBKIT_LOAD_STARTED: {
        const char* uri = webkit_web_view_get_uri(view_.get());
        provisionalURI_ = uri ? uri : "";
        uriBeforeRequest_.reset();
        stayedURI_.reset();
        loadFailed_ = false;
        armLoadTimeout(std::exchange(requestedTimeout_, std::nullopt).value_or(kDefaultRequestTimeout));
        break;
    }
    case WEBKIT_LOAD_COMMITTED: {
        disarmLoadTimeout();
        if (const char* committed = webkit_web_view_get_uri(view_.get())) committedURI_ = committed;
        engine_.networkProcessInUse();
        if (navigationDelegate_) navigationDelegate_->didCommitNavigation(*this);
        // A new page arrived; a failure reported for an earlier load is over.
        loadFailed_ = false;
        const char* uri = webkit_web_view_get_uri(view_.get());
        if (shownHTML_ && (!uri || std::strcmp(uri, "about:blank") != 0)) shownHTML_.reset();
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        disarmLoadTimeout();
        // FINISHED also follows every failure; only a load that did not fail is finished.
        if (!loadFailed_) finishNavigation();
        break;
    case WEBKIT_LOAD_REDIRECTED: {
        const char* uri = webkit_web_view_get_uri(view_.get());
        provisionalURI_ = uri ? uri : "";
        break;
    }
    }
}

void WebViewGtk::finishNavigation() {
    // The engine's title lags behind FINISHED; the document's is already right.
    static constexpr char kReadTitle[] = "document.title";
    Liveness::Witness alive = liveness_.witness();
    webkit_web_view_evaluate_javascript(
        view_.get(), kReadTitle, -1, kScriptWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* asyncResult, gpointer data) {
            std::unique_ptr<std::pair<WebViewGtk*, Liveness::Witness>> target(
                static_cast<std::pair<WebViewGtk*, Liveness::Witness>*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
            std::optional<std::string> title;
            if (value && jsc_value_is_string(value)) title = ownedString(jsc_value_to_string(value));
            if (!target->second.alive()) return;
            WebViewGtk* self = target->first;
            if (!title) {
                const char* engineTitle = webkit_web_view_get_title(self->view_.get());
                title = engineTitle ? engineTitle : "";
            }
            self->title_ = std::move(title);
            if (self->navigationDelegate_) self->navigationDelegate_->didFinishNavigation(*self);
        },
        new std::pair<WebViewGtk*, Liveness::Witness>(this, std::move(alive)));
}

void WebViewGtk::armLoadTimeout(double seconds) {
    disarmLoadTimeout();
    loadTimeoutSource_ = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds(seconds), on_load_timeout, this, nullptr);
}

void WebViewGtk::disarmLoadTimeout() {
    if (loadTimeoutSource_) g_source_remove(std::exchange(loadTimeoutSource_, 0));
}

gboolean WebViewGtk::on_load_timeout(gpointer self) {
    auto* view = static_cast<WebViewGtk*>(self);
    view->loadTimeoutSource_ = 0;
    view->loadTimedOut();
    return G_SOURCE_REMOVE;
}

void WebViewGtk::loadTimedOut() {
    swallowCancellation_ = true;
    webkit_web_view_stop_loading(view_.get());
    loadFailed_ = true;
    g_autoptr(GError) timedOut = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Request timed out");
    if (navigationDelegate_)
        navigationDelegate_->didFailProvisionalNavigation(
            *this, loadError(timedOut, provisionalURI_.empty() ? nullptr : provisionalURI_.c_str()));
}

void WebViewGtk::loadFailed(WebKitLoadEvent event, const char* failingURI, const GError* error) {
    if (swallowCancellation_ && error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        swallowCancellation_ = false;
        return;
    }
    disarmLoadTimeout();
    loadFailed_ = true;
    // A failure before the new page committed is the provisional one; later
    // failures leave the view as it is.
    if (event != WEBKIT_LOAD_STARTED || !error || !navigationDelegate_) return;
    navigationDelegate_->didFailProvisionalNavigation(*this, loadError(error, failingURI));
}

void WebViewGtk::contextMenuChosen(ContextMenuEntry entry, const std::string& uri) {
    switch (entry) {
    case ContextMenuEntry::openLinkInBrowser: {
        // Choosing the entry is a user action of its own.
        ++userActions_;
        const auto url = Url::parseEncodingInvalidCharacters(uri);
        if (url && uiDelegate_) uiDelegate_->openLinkInBrowser(*this, *url, userActions_);
        break;
    }
    case ContextMenuEntry::saveImage:
        // Choosing the entry is a user action of its own, in the main frame's name.
        ++userActions_;
        if (const auto url = Url::parseEncodingInvalidCharacters(uri); url && !uri.empty()) download(*url);
        break;
    case ContextMenuEntry::undo:
        webkit_web_view_execute_editing_command(view_.get(), WEBKIT_EDITING_COMMAND_UNDO);
        break;
    case ContextMenuEntry::back: goBack(); break;
    case ContextMenuEntry::forward: goForward(); break;
    case ContextMenuEntry::reload: reload(); break;
    default: break;
    }
}

void WebViewGtk::titleChanged() {
    // The title is cleared when a new page starts; keep the last real one.
    const char* title = webkit_web_view_get_title(view_.get());
    if (title && *title) title_ = title;
}

bool WebViewGtk::scriptDialog(WebKitScriptDialog* dialog) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // Without a delegate the page gets the defaults at once: nothing, false, null.
    if (!uiDelegate_) {
        // Nobody to ask whether to leave: the page goes.
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return true;
    }

    const char* messageText = webkit_script_dialog_get_message(dialog);
    const std::string message = messageText ? messageText : "";
    auto pending = std::make_shared<PendingScriptDialog>(dialog);
    switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        uiDelegate_->runJavaScriptAlertPanel(*this, message, [pending] { pending->close(); });
        break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        uiDelegate_->runJavaScriptConfirmPanel(*this, message,
                                               [pending](bool confirmed) { pending->confirm(confirmed); });
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
        // The engine gives "" for a missing default text; both mean an empty field.
        const char* defaultText = webkit_script_dialog_prompt_get_default_text(dialog);
        uiDelegate_->runJavaScriptTextInputPanel(
            *this, message, std::optional<std::string>(defaultText ? defaultText : ""),
            [pending](std::optional<std::string> text) { pending->answerPrompt(text); });
        break;
    }
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: {
        const Liveness::Witness alive = liveness_.witness();
        uiDelegate_->runBeforeUnloadConfirmPanel(*this, [pending, alive, this](bool leave) {
            pending->confirm(leave);
            if (leave || !alive.alive()) return;
            if (uriBeforeRequest_ && !uriBeforeRequest_->empty()) stayedURI_ = uriBeforeRequest_;
            // Staying answers a pending close; leaving lets the engine's "close" do it.
            finishClose(false);
        });
        break;
    }
    }
    pending->signalReturned();
    return true;
}

}  // namespace qb::gtk
