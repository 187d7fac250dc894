#pragma once

// The GTK side of the platform: application, web engine, main queue, desktop
// hand-offs and clipboard, owned together. Create it on the main thread
// before anything else of the toolkit; the process has one.

#include <memory>
#include <string>

#include "platform/gtk/gtk_application.h"
#include "platform/gtk/gtk_services.h"
#include "platform/gtk/gtk_web_view.h"

namespace qb::gtk {

class GtkPlatform {
public:
    // The program name (window class) and the display name must be set before the toolkit starts.
    GtkPlatform(const std::string& applicationId, const char* programName, const char* applicationName)
        : application(applicationId) {
        g_set_prgname(programName);
        g_set_application_name(applicationName);
    }
    GtkPlatform(const GtkPlatform&) = delete;
    GtkPlatform& operator=(const GtkPlatform&) = delete;

    // Destroyed in reverse order: the web context goes before the application object.
    GtkApp application;
    GtkWebEngine webEngine;
    GtkMainQueue mainQueue;
    GtkWorkspace workspace;
    GtkPasteboard pasteboard;
};

}  // namespace qb::gtk
