/*
 * Passes a page's permission requests, permission queries and notifications to the UI delegate and
 * carries its answers back to WebKit. A script injected into the frames reports what they ask for;
 * reported() collects these messages in reports_, and a request or query then takes the one that
 * fits it. The origin given to the delegate comes from the last committed address, kept in
 * committedURI_. Notifications on show are held in shown_, with their age order in shownOrder_,
 * and the two must change together.
 */
#include "gtk/page_permissions_gtk.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qb::gtk {

namespace {

// Notifications a page leaves open are forgotten past this many (they stay on the desktop).
constexpr std::size_t kMaxShownNotifications = 64;

// Only a JavaScript string counts as a message; an empty one is still passed on, while a number or
// an object gives nothing. GLib allocates the text, so it is copied before g_autofree releases it.
std::optional<std::string> messageText(WebKitJavascriptResult* message) {
    JSCValue* value = message ? webkit_javascript_result_get_js_value(message) : nullptr;
    if (!value || !jsc_value_is_string(value)) return std::nullopt;
    g_autofree gchar* text = jsc_value_to_string(value);
    return std::string(text ? text : "");
}

std::optional<PermissionKind> permissionKind(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::geolocation;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::clipboardRead;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Sharing the screen is not among the powers a page may ask for.
        if (webkit_user_media_permission_is_for_display_device(media)) return std::nullopt;
        // One request may ask for both devices and then gets a kind of its own, so the user is
        // asked once. Audio alone gives microphone, and neither falls through to no kind, which
        // permissionRequested() denies.
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video) return PermissionKind::cameraAndMicrophone;
        if (video) return PermissionKind::camera;
        if (audio) return PermissionKind::microphone;
    }
    return std::nullopt;
}

// The powers a page may ask about by name, as its requests would ask for them.
std::optional<PermissionKind> queriedKind(std::string_view name) {
    if (name == "notifications") return PermissionKind::notifications;
    if (name == "geolocation") return PermissionKind::geolocation;
    if (name == "camera") return PermissionKind::camera;
    if (name == "microphone") return PermissionKind::microphone;
    return std::nullopt;
}

WebKitPermissionState engineState(PermissionState state) {
    switch (state) {
    case PermissionState::granted: return WEBKIT_PERMISSION_STATE_GRANTED;
    case PermissionState::denied: return WEBKIT_PERMISSION_STATE_DENIED;
    case PermissionState::prompt: return WEBKIT_PERMISSION_STATE_PROMPT;
    }
    // A value that no case names counts as denied.
    return WEBKIT_PERMISSION_STATE_DENIED;
}

}  // namespace

PagePermissionsGtk::PagePermissionsGtk(WebView& owner, WebKitUserContentManager* contentManager,
                                       UIDelegate* const& delegate)
    : owner_(owner),
      contentManager_(GObjectPtr<WebKitUserContentManager>::retain(contentManager)),
      delegate_(delegate) {
    webkit_user_content_manager_register_script_message_handler(contentManager_.get(), kPermissionReportHandler);
    // All frames, because an embedded frame can ask as well, and at document start, so the script
    // is in place before the page's own scripts run. The two nulls set no limit on addresses.
    WebKitUserScript* script = webkit_user_script_new(kPermissionReportScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contentManager_.get(), script);
    // The content manager keeps its own reference to the script.
    webkit_user_script_unref(script);
    // The part after "::" is the signal's detail: messages sent to other handlers on the same
    // manager do not arrive here.
    g_signal_connect(contentManager_.get(),
                     (std::string("script-message-received::") + kPermissionReportHandler).c_str(),
                     G_CALLBACK(on_report), this);
}

// To be called once, after the constructor: the destructor disconnects from the view in view_
// only, and allows for none having been attached.
void PagePermissionsGtk::attach(WebKitWebView* view) {
    view_ = view;
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view_, "query-permission-state", G_CALLBACK(on_query_permission_state), this);
    g_signal_connect(view_, "show-notification", G_CALLBACK(on_show_notification), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

PagePermissionsGtk::~PagePermissionsGtk() {
    // Ended first, so a click callback the delegate still holds finds the object gone and does
    // nothing.
    liveness_.end();
    g_signal_handlers_disconnect_by_data(contentManager_.get(), this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    // That callback can also keep a notification itself alive past this object, so a later
    // "closed" must not find this pointer still connected. The withdraw functions are not run
    // here.
    for (auto& [notification, shown] : shown_) g_signal_handlers_disconnect_by_data(notification, this);
}

// --- signal trampolines ----------------------------------------------------

gboolean PagePermissionsGtk::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
    return static_cast<PagePermissionsGtk*>(self)->permissionRequested(request);
}

gboolean PagePermissionsGtk::on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query,
                                                       gpointer self) {
    return static_cast<PagePermissionsGtk*>(self)->permissionQueried(query);
}

gboolean PagePermissionsGtk::on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer self) {
    return static_cast<PagePermissionsGtk*>(self)->showNotification(notification);
}

void PagePermissionsGtk::on_notification_closed(WebKitNotification* notification, gpointer self) {
    static_cast<PagePermissionsGtk*>(self)->notificationClosed(notification);
}

void PagePermissionsGtk::on_report(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
    if (auto text = messageText(message)) static_cast<PagePermissionsGtk*>(self)->reported(*text);
}

void PagePermissionsGtk::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    // At the commit the view's address belongs to the page now in place. Taken any earlier, it
    // could name a page still being loaded while the old one does the asking.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<PagePermissionsGtk*>(self)->committedURI_ = uri ? std::optional<std::string>(uri) : std::nullopt;
}

// --- permission requests ---------------------------------------------------

void PagePermissionsGtk::reported(const std::string& message) {
    // A message that does not parse is dropped and leaves reports_ as it was.
    auto report = parsePermissionReport(message);
    if (!report) return;
    addPermissionReport(reports_, std::move(*report));
}

std::optional<Url> PagePermissionsGtk::pageOrigin() const {
    // Before the first commit there is no origin, and the delegate gets an empty one to judge.
    if (!committedURI_) return std::nullopt;
    return Url::parseEncodingInvalidCharacters(*committedURI_);
}

bool PagePermissionsGtk::permissionRequested(WebKitPermissionRequest* request) {
    const std::optional<PermissionKind> kind = permissionKind(request);
    // Every other kind of request (devices' names, media keys, pointer lock,
    // storage access) is denied, as are requests while no one answers.
    if (!kind || !delegate_) {
        // Returning true tells the engine the request is dealt with, so it must be answered or
        // held for an answer before that.
        webkit_permission_request_deny(request);
        return true;
    }
    // The engine's requests name neither frame nor origin; the page's own
    // report may only narrow what its committed address allows.
    PermissionRequest asked;
    asked.kind = *kind;
    asked.origin = pageOrigin();
    asked.reportedOrigin = takePermissionReport(reports_, *kind);
    // A request dropped unanswered is denied by the engine when its last reference goes.
    auto held =
        std::make_shared<GObjectPtr<WebKitPermissionRequest>>(GObjectPtr<WebKitPermissionRequest>::retain(request));
    // The answer may come at once or long after this call, even when this object is gone, so the
    // callback holds the request and not this. Copies of the callback share one pointer through
    // held.
    delegate_->decidePermission(owner_, asked, [held](bool allowed) {
        if (!*held) return;
        if (allowed) {
            webkit_permission_request_allow(held->get());
        } else {
            webkit_permission_request_deny(held->get());
        }
        // Emptying the shared pointer makes the first answer the only one: a second call, from
        // whichever copy, returns at the check above.
        held->reset();
    });
    return true;
}

bool PagePermissionsGtk::permissionQueried(WebKitPermissionStateQuery* query) {
    const char* name = webkit_permission_state_query_get_name(query);
    // A null name becomes an empty one, which matches no kind, so past the next check name is not
    // null.
    const std::optional<PermissionKind> kind = queriedKind(name ? name : "");
    // Other powers keep the engine's answer.
    if (!kind || !delegate_) return false;
    PermissionRequest asked;
    asked.kind = *kind;
    asked.origin = pageOrigin();
    // The engine names the page's origin for a frame's query too: the frame's
    // report narrows it, as it does a request. A query that bypassed the
    // script (a worker's) has only the engine's origin.
    asked.reportedOrigin = takeQueryReport(reports_, name);
    // With no report and no origin text from the engine, the string "null" stands in, so the
    // delegate is given some reported origin for every query.
    if (!asked.reportedOrigin) {
        WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
        g_autofree gchar* originText = origin ? webkit_security_origin_to_string(origin) : nullptr;
        asked.reportedOrigin = originText ? originText : "null";
    }
    const std::optional<PermissionState> state = delegate_->permissionState(owner_, asked);
    // The delegate may have no opinion; the query is then left unfinished and false hands it back
    // to the engine.
    if (!state) return false;
    webkit_permission_state_query_finish(query, engineState(*state));
    return true;
}

// --- notifications ---------------------------------------------------------

bool PagePermissionsGtk::showNotification(WebKitNotification* notification) {
    // Handled always: the engine's own notifications never go out beside ours.
    if (!delegate_ || shown_.contains(notification)) return true;
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    // The click callback gets a reference of its own, so it still has a notification to act on
    // after forget() has dropped the one in shown_.
    auto held = std::make_shared<GObjectPtr<WebKitNotification>>(GObjectPtr<WebKitNotification>::retain(notification));
    // Taken before the delegate is called, since that call may end this object; afterwards the
    // witness is asked before a member is touched.
    Liveness::Witness alive = liveness_.witness();
    // The delegate returns the function that takes the notification off the desktop. The time
    // passed is monotonic and in seconds: 2500000 microseconds become 2.5.
    std::function<void()> withdraw =
        delegate_->showNotification(owner_,
                                    PageNotification{title ? title : "", body ? body : "", pageOrigin(),
                                                     static_cast<double>(g_get_monotonic_time()) / 1e6},
                                    [held, alive] {
                                        // The page hears of the click only while its view is there.
                                        if (alive.alive()) webkit_notification_clicked(held->get());
                                    });
    // An empty function means there is nothing to withdraw later, so nothing is recorded.
    if (!withdraw || !alive.alive()) return true;
    g_signal_connect(notification, "closed", G_CALLBACK(on_notification_closed), this);
    // The record keeps a reference, so the pointer used as key cannot be reused for another
    // notification while it is listed.
    shown_.emplace(notification, Shown{GObjectPtr<WebKitNotification>::retain(notification), std::move(withdraw)});
    shownOrder_.push_back(notification);
    // The 65th entry pushes out the first and leaves 64. forget() also shortens shownOrder_, and
    // an entry without a record is popped directly, so each round removes at least one and the
    // loop ends.
    while (shownOrder_.size() > kMaxShownNotifications) {
        auto oldest = shown_.find(shownOrder_.front());
        if (oldest != shown_.end())
            forget(oldest);
        else
            shownOrder_.pop_front();
    }
    return true;
}

void PagePermissionsGtk::notificationClosed(WebKitNotification* notification) {
    auto shown = shown_.find(notification);
    if (shown == shown_.end()) return;
    // Moved out because forget() destroys the record. It runs last, when the lists are already in
    // order, so a call back into this object finds the notification gone and stops.
    auto withdraw = std::move(shown->second.withdraw);
    forget(shown);
    if (withdraw) withdraw();
}

void PagePermissionsGtk::forget(std::map<WebKitNotification*, Shown>::iterator shown) {
    // Copied first, as erasing the record ends the iterator. The handlers go before the record
    // does, because its reference may be the last one.
    WebKitNotification* notification = shown->first;
    g_signal_handlers_disconnect_by_data(notification, this);
    std::erase(shownOrder_, notification);
    shown_.erase(shown);
}

}  // namespace qb::gtk
