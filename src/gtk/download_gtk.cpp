/*
 * Turns the signals of one WebKitDownload into calls on the core's handlers and reports its end
 * once. The destination is decided first, then data arrives, and finished closes the run, preceded
 * by failed when something went wrong. failed_ and cancelled_ only record what happened; end()
 * passes on the result and sets ended_, which keeps later cancels away from the engine. live()
 * lists the existing objects, so the loss of the network process can end them too.
 */
#include "gtk/download_gtk.h"

#include <utility>

#include "gtk/web_view_gtk.h"

namespace qb::gtk {

DownloadGtk::DownloadGtk(WebKitDownload* download, DownloadRequest request)
    : download_(GObjectPtr<WebKitDownload>::retain(download)), request_(std::move(request)) {
    // The core creates the destination itself (exclusively) before naming it.
    webkit_download_set_allow_overwrite(download, TRUE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), this);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), this);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), this);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), this);
    // The destructor takes the object out again, so the list holds no pointer to a destroyed
    // download.
    live().push_back(this);
}

std::vector<DownloadGtk*>& DownloadGtk::live() {
    static std::vector<DownloadGtk*> downloads;
    return downloads;
}

DownloadGtk::~DownloadGtk() {
    std::erase(live(), this);
    // Before the cancel below: the signals it causes must not reach an object that is being
    // destroyed.
    g_signal_handlers_disconnect_by_data(download_.get(), this);
    if (!ended_) webkit_download_cancel(download_.get());
}

WebView* DownloadGtk::webView() const {
    if (ended_) return nullptr;
    return WebViewGtk::fromWidget(webkit_download_get_web_view(download_.get()));
}

// Only asks the engine to stop. The end is reported later, when finished arrives, and cancelled_
// then tells a cancel from a failure.
void DownloadGtk::cancel() {
    if (ended_) return;
    cancelled_ = true;
    webkit_download_cancel(download_.get());
}

// The end is reported here without waiting for the engine's finished signal. Once ended_ is set,
// the destructor skips its cancel as well.
void DownloadGtk::processGone() {
    if (ended_) return;
    g_signal_handlers_disconnect_by_data(download_.get(), this);
    end(DownloadEnd::processGone);
}

// --- signal trampolines ----------------------------------------------------

gboolean DownloadGtk::on_decide_destination(WebKitDownload*, gchar* suggested, gpointer self) {
    return static_cast<DownloadGtk*>(self)->decideDestination(suggested);
}

void DownloadGtk::on_received_data(WebKitDownload*, guint64, gpointer self) {
    static_cast<DownloadGtk*>(self)->receivedData();
}

void DownloadGtk::on_failed(WebKitDownload*, GError* error, gpointer self) {
    auto* download = static_cast<DownloadGtk*>(self);
    // Nothing is reported yet; on_finished reads these flags to choose the end.
    download->failed_ = true;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        download->cancelled_ = true;
}

void DownloadGtk::on_finished(WebKitDownload*, gpointer self) {
    auto* download = static_cast<DownloadGtk*>(self);
    // The engine sends finished after failed, too.
    if (!download->failed_) {
        download->end(DownloadEnd::finished);
    } else {
        download->end(download->cancelled_ ? DownloadEnd::cancelled : DownloadEnd::failed);
    }
}

// --- handlers --------------------------------------------------------------

bool DownloadGtk::decideDestination(const char* suggested) {
    std::optional<std::string> destination;
    if (handlers_.decideDestination) destination = handlers_.decideDestination(suggested ? suggested : "");
    // No handler and a handler that names no destination are treated alike: the download is
    // cancelled, and its end reads as cancelled, not failed.
    if (!destination) {
        cancelled_ = true;
        webkit_download_cancel(download_.get());
        // TRUE stops the signal here, so the engine's default handler does not pick a destination
        // of its own.
        return TRUE;
    }
    webkit_download_set_destination(download_.get(), destination->c_str());
    return TRUE;
}

void DownloadGtk::receivedData() {
    if (!handlers_.progressed) return;
    WebKitURIResponse* response = webkit_download_get_response(download_.get());
    // Without a length the engine cannot estimate.
    if (response && webkit_uri_response_get_content_length(response) > 0) {
        handlers_.progressed(webkit_download_get_estimated_progress(download_.get()));
    } else {
        handlers_.progressed(std::nullopt);
    }
}

void DownloadGtk::end(DownloadEnd end) {
    if (ended_) return;
    ended_ = true;
    // Taken out of handlers_ before the call, since the handler may destroy this object; nothing
    // of it is touched afterwards.
    if (auto ended = std::exchange(handlers_.ended, nullptr)) ended(end);
}

}  // namespace qb::gtk
