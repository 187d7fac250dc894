/*
 * Wraps each download the web context starts and hands it to the core, and watches the network
 * process through a pidfd in the main loop. When a watched process exits, its watch is dropped,
 * the live downloads are ended, and then the gone callback runs. The next look for the process can
 * then find its successor.
 */
#include "gtk/downloads_gtk.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <glib-unix.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "gtk/download_gtk.h"
#include "gtk/web_view_gtk.h"
#include "posix/directory_names.h"

namespace qb::gtk {

namespace {

// The engine's network process, as the kernel names it (15 bytes at most).
constexpr const char* kNetworkProcessName = "WebKitNetworkPr";

// Gives an empty string when the file cannot be read, for example because the process ended in the
// meantime; that matches no process name.
std::string readLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// This process's children named as the network process.
std::vector<int> networkProcesses() {
    // The kernel lists children under the thread that started them, so the file of each thread has
    // to be read.
    std::vector<int> found;
    for (const std::string& task : posix::directoryNames("/proc/self/task")) {
        std::ifstream children("/proc/self/task/" + task + "/children");
        for (int pid = 0; children >> pid;) {
            if (readLine("/proc/" + std::to_string(pid) + "/comm") == kNetworkProcessName) found.push_back(pid);
        }
    }
    return found;
}

}  // namespace

DownloadsGtk::DownloadsGtk(WebKitWebContext* context) : context_(GObjectPtr<WebKitWebContext>::retain(context)) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

DownloadsGtk::~DownloadsGtk() {
    g_signal_handlers_disconnect_by_data(context_.get(), this);
    for (const Watch& watch : watches_) {
        // The source goes before its descriptor is closed, so the main loop never polls a closed
        // number.
        g_source_remove(watch.source);
        close(watch.fd);
    }
}

void DownloadsGtk::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    static_cast<DownloadsGtk*>(self)->downloadStarted(download);
}

void DownloadsGtk::downloadStarted(WebKitDownload* download) {
    // A starting download is a good moment to look, as the process is started only on demand.
    watchNetworkProcess();
    WebViewGtk* view = WebViewGtk::fromWidget(webkit_download_get_web_view(download));
    // Only a page's download, and only when the core takes it; dropped, it is cancelled.
    auto wrapped = std::make_unique<DownloadGtk>(download, view ? view->downloadRequest(download) : DownloadRequest{});
    if (view && started_) started_(std::move(wrapped));
}

void DownloadsGtk::watchNetworkProcess() {
    // While a watch stands, the process is not looked for again. Its exit removes the watch, which
    // lets a later call search anew.
    if (!watches_.empty()) return;
    for (int pid : networkProcesses()) {
        // A pidfd stays bound to this one process even if the kernel reuses the number. If none
        // can be opened, the process is left unwatched.
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) continue;
        const guint source = g_unix_fd_add(fd, G_IO_IN, on_process_exited, this);
        watches_.push_back({pid, fd, source});
    }
}

// G_SOURCE_REMOVE drops the source, so processExited() only forgets the watch and closes the
// descriptor.
gboolean DownloadsGtk::on_process_exited(gint fd, GIOCondition, gpointer self) {
    static_cast<DownloadsGtk*>(self)->processExited(fd);
    return G_SOURCE_REMOVE;
}

void DownloadsGtk::processExited(int fd) {
    std::erase_if(watches_, [fd](const Watch& watch) { return watch.fd == fd; });
    close(fd);
    // Copied: an end may release downloads.
    const std::vector<DownloadGtk*> running = DownloadGtk::live();
    for (DownloadGtk* download : running) {
        // An earlier download's end may have destroyed this one, so the copied pointer is used
        // only if it is still in the live list.
        if (std::find(DownloadGtk::live().begin(), DownloadGtk::live().end(), download) != DownloadGtk::live().end())
            download->processGone();
    }
    if (networkProcessGone_) networkProcessGone_();
}

}  // namespace qb::gtk
