#pragma once

// One download the engine runs, as the core's Download: the engine's signals
// become the core's handlers, and its failed-then-finished pair one end.
// Once its network process has died, nothing calls into the engine's
// download again: the engine would use the dead process's connection.
// Main thread only.

#include <webkit2/webkit2.h>

#include <vector>

#include "gtk/gobject_ptr.h"
#include "platform/download.h"

namespace qb::gtk {

class DownloadGtk final : public Download {
public:
    DownloadGtk(WebKitDownload* download, DownloadRequest request);
    ~DownloadGtk() override;
    DownloadGtk(const DownloadGtk&) = delete;
    DownloadGtk& operator=(const DownloadGtk&) = delete;

    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    const DownloadRequest& request() const override { return request_; }
    WebView* webView() const override;
    void cancel() override;

    // The network process that ran it has died: it ends now, as failed.
    void processGone();
    // Every download that has not been destroyed, in the order they started.
    static std::vector<DownloadGtk*>& live();

private:
    static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer);
    static void on_received_data(WebKitDownload*, guint64, gpointer);
    static void on_failed(WebKitDownload*, GError*, gpointer);
    static void on_finished(WebKitDownload*, gpointer);

    bool decideDestination(const char* suggested);
    void receivedData();
    void end(DownloadEnd end);

    GObjectPtr<WebKitDownload> download_;
    DownloadRequest request_;
    Handlers handlers_;
    bool failed_ = false;
    bool cancelled_ = false;
    bool ended_ = false;
};

}  // namespace qb::gtk
