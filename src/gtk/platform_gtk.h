#pragma once

// The GTK side of the platform: application, web engine, main queue, desktop
// hand-offs, clipboard and network monitor, owned together. Create it on the main thread
// before anything else of the toolkit; the process has one.

#include <memory>
#include <string>

#include "gtk/application_gtk.h"
#include "gtk/desktop_notifications_gtk.h"
#include "gtk/network_monitor_gtk.h"
#include "gtk/services_gtk.h"
#include "gtk/web_view_gtk.h"

namespace qb::gtk {

class PlatformGtk {
public:
    // The program name (window class) and the display name must be set before the toolkit starts.
    PlatformGtk(const std::string& applicationId, const char* programName, const char* applicationName)
        : application(applicationId), notifications(applicationName, applicationId, applicationId) {
        g_set_prgname(programName);
        g_set_application_name(applicationName);
        webEngine.setPageActionHandler(
            [this](MenuAction action, WebView& page) { return application.performPageAction(action, page); });
    }
    PlatformGtk(const PlatformGtk&) = delete;
    PlatformGtk& operator=(const PlatformGtk&) = delete;

    // Destroyed in reverse order: the web context goes before the application object.
    ApplicationGtk application;
    WebEngineGtk webEngine;
    MainQueueGtk mainQueue;
    WorkspaceGtk workspace;
    PasteboardGtk pasteboard;
    // The icon is the application id (its name in the icon theme) until the bundle's own file is set.
    DesktopNotificationsGtk notifications;
    NetworkMonitorGtk networkMonitor;
};

}  // namespace qb::gtk
