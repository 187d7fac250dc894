#pragma once

// A view's permission requests and notifications: the engine's
// "permission-request" and "show-notification" signals, turned into the UI
// delegate's questions. Owned by the view it serves. Main thread only.

#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "gtk/gobject_ptr.h"
#include "gtk/liveness.h"
#include "gtk/permission_scripts.h"
#include "platform/web_view.h"

namespace qb::gtk {

class PagePermissionsGtk {
public:
    // Before the view is built on `contentManager`: pages only see message
    // channels registered by then. `delegate` is read at each request; the
    // view owns both it and this object.
    PagePermissionsGtk(WebView& owner, WebKitUserContentManager* contentManager, UIDelegate* const& delegate);
    // Once, with the view built on that content manager.
    void attach(WebKitWebView* view);
    ~PagePermissionsGtk();
    PagePermissionsGtk(const PagePermissionsGtk&) = delete;
    PagePermissionsGtk& operator=(const PagePermissionsGtk&) = delete;

private:
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery*, gpointer);
    static gboolean on_show_notification(WebKitWebView*, WebKitNotification*, gpointer);
    static void on_notification_closed(WebKitNotification*, gpointer);
    static void on_report(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);

    bool permissionRequested(WebKitPermissionRequest* request);
    bool permissionQueried(WebKitPermissionStateQuery* query);
    bool showNotification(WebKitNotification* notification);
    void notificationClosed(WebKitNotification* notification);
    void reported(const std::string& message);
    // The page asking, as the engine shows it: the address the view committed to.
    std::optional<Url> pageOrigin() const;

    struct Shown {
        GObjectPtr<WebKitNotification> notification;
        std::function<void()> withdraw;
    };
    void forget(std::map<WebKitNotification*, Shown>::iterator shown);

    WebView& owner_;
    WebKitWebView* view_ = nullptr;
    GObjectPtr<WebKitUserContentManager> contentManager_;
    UIDelegate* const& delegate_;
    std::deque<PermissionReport> reports_;
    // The address of the document the view shows. The view's own address
    // moves to a new one as soon as its load starts, while the old page
    // still runs and may ask.
    std::optional<std::string> committedURI_;
    // The page's notifications on the desktop, until the page closes them.
    std::map<WebKitNotification*, Shown> shown_;
    std::deque<WebKitNotification*> shownOrder_;
    Liveness liveness_;
};

}  // namespace qb::gtk
