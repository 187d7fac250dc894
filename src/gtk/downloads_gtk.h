#pragma once

// Every download of the web context. A download is saved only when the page's
// delegate says so; each runs as a DownloadGtk until it ends, when
// downloadEnded tells the user. Main thread only.

#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "gtk/download_bars.h"
#include "gtk/download_gtk.h"
#include "gtk/gobject_ptr.h"
#include "platform/notifications.h"

namespace qb::gtk {

class DownloadsGtk {
public:
    explicit DownloadsGtk(WebKitWebContext* context);
    // Downloads still running are cancelled and leave no file.
    ~DownloadsGtk();
    DownloadsGtk(const DownloadsGtk&) = delete;
    DownloadsGtk& operator=(const DownloadsGtk&) = delete;

    // Where an ended download is also announced on the desktop; not owned,
    // nullptr for none.
    void setNotifications(Notifications* notifications) { notifications_ = notifications; }

private:
    static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer);

    void downloadStarted(WebKitDownload* download);
    // The one place a download's end reaches the user: the message on the
    // page's window, and a desktop notification unless the user cancelled it.
    void downloadEnded(DownloadGtk& download, const DownloadOutcome& outcome);
    void notifyDownloadEnded(WebKitWebView* view, const DownloadOutcome& outcome);

    GObjectPtr<WebKitWebContext> context_;
    std::vector<std::unique_ptr<DownloadGtk>> running_;
    Notifications* notifications_ = nullptr;
};

}  // namespace qb::gtk
