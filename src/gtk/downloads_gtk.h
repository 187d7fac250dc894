#pragma once

// Every download of the web context, handed to the core as it starts; and
// the network process that runs them, watched so that a download whose
// process died ends instead of waiting forever. Main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <vector>

#include "gtk/gobject_ptr.h"
#include "platform/download.h"

namespace qb::gtk {

class DownloadsGtk {
public:
    explicit DownloadsGtk(WebKitWebContext* context);
    ~DownloadsGtk();
    DownloadsGtk(const DownloadsGtk&) = delete;
    DownloadsGtk& operator=(const DownloadsGtk&) = delete;

    // Where started downloads go; without a handler every download is cancelled.
    void setHandler(std::function<void(std::unique_ptr<Download>)> started) { started_ = std::move(started); }
    // Called when the network process died, after the downloads have ended.
    void setNetworkProcessGone(std::function<void()> gone) { networkProcessGone_ = std::move(gone); }
    // Looks for the network process again (it is started on demand).
    void watchNetworkProcess();

private:
    static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer);
    static gboolean on_process_exited(gint fd, GIOCondition, gpointer self);

    void downloadStarted(WebKitDownload* download);
    void processExited(int fd);

    GObjectPtr<WebKitWebContext> context_;
    std::function<void(std::unique_ptr<Download>)> started_;
    std::function<void()> networkProcessGone_;
    struct Watch {
        int pid;
        int fd;  // the process's pidfd: readable once it has ended
        guint source;
    };
    std::vector<Watch> watches_;
};

}  // namespace qb::gtk
