#include "gtk/downloads_gtk.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "browser/download_naming.h"
#include "browser/download_policy.h"
#include "gtk/web_view_gtk.h"

namespace qb::gtk {

namespace {

std::optional<std::string> userDownloadFolder() {
    const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return downloadFolder(xdg ? std::optional<std::string>(xdg) : std::nullopt, g_get_home_dir());
}

std::string requestURI(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

// The window a download came from, which may be gone by the time the user
// clicks its notification.
struct WindowRef {
    explicit WindowRef(GtkWidget* window) { g_weak_ref_init(&ref, window); }
    ~WindowRef() { g_weak_ref_clear(&ref); }
    WindowRef(const WindowRef&) = delete;
    WindowRef& operator=(const WindowRef&) = delete;
    GWeakRef ref;
};

}  // namespace

DownloadsGtk::DownloadsGtk(WebKitWebContext* context) : context_(GObjectPtr<WebKitWebContext>::retain(context)) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

DownloadsGtk::~DownloadsGtk() {
    g_signal_handlers_disconnect_by_data(context_.get(), this);
    running_.clear();
}

void DownloadsGtk::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    static_cast<DownloadsGtk*>(self)->downloadStarted(download);
}

void DownloadsGtk::downloadStarted(WebKitDownload* download) {
    // Only a page's download, and only when its window's policy lets it be saved.
    WebViewGtk* view = WebViewGtk::fromWidget(webkit_download_get_web_view(download));
    if (!view || view->decidePolicyForDownload(requestURI(download)) != DownloadPolicy::Save) {
        webkit_download_cancel(download);
        return;
    }
    const std::optional<std::string> folder = userDownloadFolder();
    if (!folder || g_mkdir_with_parents(folder->c_str(), 0700) != 0) {
        webkit_download_cancel(download);
        DownloadOutcome outcome;
        outcome.fileName = kDefaultDownloadName;
        showDownloadMessage(webkit_download_get_web_view(download), outcome);
        return;
    }
    running_.push_back(std::make_unique<DownloadGtk>(
        download, *folder,
        [this](DownloadGtk& ended, const DownloadOutcome& outcome) { downloadEnded(ended, outcome); }));
}

void DownloadsGtk::downloadEnded(DownloadGtk& download, const DownloadOutcome& outcome) {
    showDownloadMessage(download.webView(), outcome);
    notifyDownloadEnded(download.webView(), outcome);
    // Released after the engine's signal has returned.
    auto found = std::find_if(running_.begin(), running_.end(), [&](const auto& d) { return d.get() == &download; });
    if (found == running_.end()) return;
    auto* released = found->release();
    running_.erase(found);
    g_idle_add_full(
        G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, released,
        [](gpointer data) { delete static_cast<DownloadGtk*>(data); });
}

void DownloadsGtk::notifyDownloadEnded(WebKitWebView* view, const DownloadOutcome& outcome) {
    if (!notifications_ || outcome.kind == DownloadOutcome::Kind::cancelled) return;
    const bool finished = outcome.kind == DownloadOutcome::Kind::finished;
    Notification notification{
        std::string(finished ? kDownloadFinishedTitle : kDownloadFailedTitle), downloadOutcomeText(outcome), {}};
    if (finished) notification.buttons = {std::string(kOpenDownloadFolderButton), std::string(kOpenDownloadButton)};
    auto window = std::make_shared<WindowRef>(view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr);
    notifications_->show(notification, [window, path = outcome.path](std::optional<std::size_t> button) {
        if (button) {
            openDownloadedItem(path, *button == 0);
            return;
        }
        if (GObject* shown = static_cast<GObject*>(g_weak_ref_get(&window->ref))) {
            if (GTK_IS_WINDOW(shown)) gtk_window_present(GTK_WINDOW(shown));
            g_object_unref(shown);
        }
    });
}

}  // namespace qb::gtk
