#pragma once

// One download the engine runs: written under a hidden temporary name in the
// download folder, renamed to a free name when complete (never over a file),
// removed when it fails or is cancelled. Its row in the page's window shows
// the progress meanwhile. Main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "gtk/download_bars.h"
#include "gtk/gobject_ptr.h"

namespace qb::gtk {

class DownloadGtk {
public:
    // Called once, when the download has ended; the download may be released there.
    using Ended = std::function<void(DownloadGtk&, const DownloadOutcome&)>;

    DownloadGtk(WebKitDownload* download, std::string folder, Ended ended);
    // A download still running is cancelled; its temporary file goes.
    ~DownloadGtk();
    DownloadGtk(const DownloadGtk&) = delete;
    DownloadGtk& operator=(const DownloadGtk&) = delete;

    WebKitWebView* webView() const { return webkit_download_get_web_view(download_.get()); }

private:
    static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer);
    static void on_created_destination(WebKitDownload*, gchar*, gpointer);
    static void on_received_data(WebKitDownload*, guint64, gpointer);
    static void on_failed(WebKitDownload*, GError*, gpointer);
    static void on_finished(WebKitDownload*, gpointer);
    static void on_cancel_clicked(GtkButton*, gpointer);

    bool decideDestination(const char* suggested);
    void receivedData();
    void failed(const GError* error);
    void finished();
    // Moves the complete file to a free name; false when it could not.
    bool moveIntoPlace();
    void removeTemporaryFile();
    void end(DownloadOutcome::Kind kind);

    GObjectPtr<WebKitDownload> download_;
    std::string folder_;
    Ended ended_;
    std::string name_;           // the safe name the file is saved under, before making it unique
    std::string temporaryPath_;  // set with the destination
    bool created_ = false;       // the engine created the temporary file
    std::string savedPath_;
    bool failed_ = false;
    bool cancelled_ = false;
    bool done_ = false;
    GObjectPtr<GtkWidget> row_;
    GObjectPtr<GtkWidget> bar_;
};

}  // namespace qb::gtk
