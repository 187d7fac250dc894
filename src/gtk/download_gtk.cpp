#include "gtk/download_gtk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <utility>

#include "browser/download_naming.h"
#include "browser/download_policy.h"

namespace qb::gtk {

namespace {

constexpr int kTokenLength = 6;
constexpr int kMoveAttempts = 8;
constexpr int kTokenAttempts = 16;

bool pathExists(const std::string& path) {
    struct stat info;
    // A dangling link still takes the name.
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::string randomToken() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string token;
    for (int i = 0; i < kTokenLength; ++i)
        token += kAlphabet[g_random_int_range(0, static_cast<gint32>(sizeof kAlphabet - 1))];
    return token;
}

std::string inFolder(const std::string& folder, const std::string& name) {
    g_autofree gchar* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
    return path;
}

// Renames without replacing: the kernel's no-replace rename, or a hard link and
// unlink where the file system does not offer it. EEXIST when the name is taken.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

// For a download that failed before the server suggested a name: the address's last part.
std::string nameFromAddress(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::string path = uri ? uri : "";
    path = path.substr(0, path.find_first_of("?#"));
    g_autofree gchar* unescaped = g_uri_unescape_string(path.c_str(), nullptr);
    return safeDownloadName(unescaped ? unescaped : path);
}

}  // namespace

DownloadGtk::DownloadGtk(WebKitDownload* download, std::string folder, Ended ended)
    : download_(GObjectPtr<WebKitDownload>::retain(download)), folder_(std::move(folder)), ended_(std::move(ended)) {
    // Never over an existing file, the temporary one included.
    webkit_download_set_allow_overwrite(download, FALSE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), this);
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), this);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), this);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), this);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), this);
}

DownloadGtk::~DownloadGtk() {
    g_signal_handlers_disconnect_by_data(download_.get(), this);
    if (!done_) {
        webkit_download_cancel(download_.get());
        removeTemporaryFile();
    }
    if (row_) gtk_widget_destroy(row_.get());
}

// --- signal trampolines ----------------------------------------------------

gboolean DownloadGtk::on_decide_destination(WebKitDownload*, gchar* suggested, gpointer self) {
    return static_cast<DownloadGtk*>(self)->decideDestination(suggested);
}

void DownloadGtk::on_created_destination(WebKitDownload*, gchar*, gpointer self) {
    static_cast<DownloadGtk*>(self)->created_ = true;
}

void DownloadGtk::on_received_data(WebKitDownload*, guint64, gpointer self) {
    static_cast<DownloadGtk*>(self)->receivedData();
}

void DownloadGtk::on_failed(WebKitDownload*, GError* error, gpointer self) {
    static_cast<DownloadGtk*>(self)->failed(error);
}

void DownloadGtk::on_finished(WebKitDownload*, gpointer self) { static_cast<DownloadGtk*>(self)->finished(); }

void DownloadGtk::on_cancel_clicked(GtkButton*, gpointer self) {
    auto* download = static_cast<DownloadGtk*>(self);
    download->cancelled_ = true;
    webkit_download_cancel(download->download_.get());
}

// --- handlers --------------------------------------------------------------

bool DownloadGtk::decideDestination(const char* suggested) {
    name_ = safeDownloadName(suggested ? suggested : "");
    // A fresh hidden name; the engine creates it only if it does not exist.
    // A folder that cannot be read says every name is taken; the engine's create then fails.
    for (int attempt = 0; attempt < kTokenAttempts; ++attempt) {
        temporaryPath_ = inFolder(folder_, temporaryDownloadName(name_, randomToken()));
        if (!pathExists(temporaryPath_)) break;
    }
    webkit_download_set_destination(download_.get(), temporaryPath_.c_str());

    if (GtkWidget* area = downloadArea(webView())) {
        ProgressRow row = newProgressRow(downloadProgressText(name_));
        row_ = GObjectPtr<GtkWidget>::retain(row.row);
        bar_ = GObjectPtr<GtkWidget>::retain(row.bar);
        g_signal_connect(row.cancel, "clicked", G_CALLBACK(on_cancel_clicked), this);
        gtk_box_pack_start(GTK_BOX(area), row.row, FALSE, FALSE, 0);
    }
    return true;
}

void DownloadGtk::receivedData() {
    if (!bar_) return;
    WebKitURIResponse* response = webkit_download_get_response(download_.get());
    // Without a length the engine cannot estimate; the bar shows activity instead.
    if (response && webkit_uri_response_get_content_length(response) > 0) {
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_.get()),
                                      webkit_download_get_estimated_progress(download_.get()));
    } else {
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar_.get()));
    }
}

void DownloadGtk::failed(const GError* error) {
    failed_ = true;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) cancelled_ = true;
}

void DownloadGtk::finished() {
    // The engine sends finished after failed, too.
    if (failed_) {
        removeTemporaryFile();
        end(cancelled_ ? DownloadOutcome::Kind::cancelled : DownloadOutcome::Kind::failed);
        return;
    }
    if (!moveIntoPlace()) {
        removeTemporaryFile();
        end(DownloadOutcome::Kind::failed);
        return;
    }
    end(DownloadOutcome::Kind::finished);
}

bool DownloadGtk::moveIntoPlace() {
    if (!created_) return false;
    // Another file may take the free name between the choice and the move; choose again.
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
        const auto name = uniqueDownloadName(
            name_, [this](const std::string& candidate) { return pathExists(inFolder(folder_, candidate)); });
        if (!name) return false;
        const std::string target = inFolder(folder_, *name);
        const int error = renameNoReplace(temporaryPath_, target);
        if (error == 0) {
            savedPath_ = target;
            created_ = false;
            return true;
        }
        if (error != EEXIST) return false;
    }
    return false;
}

void DownloadGtk::removeTemporaryFile() {
    // Only a file the engine made for us; the name might be someone else's otherwise.
    if (created_) unlink(temporaryPath_.c_str());
    created_ = false;
}

void DownloadGtk::end(DownloadOutcome::Kind kind) {
    done_ = true;
    if (row_) gtk_widget_destroy(row_.get());
    row_.reset();
    bar_.reset();
    DownloadOutcome outcome;
    outcome.kind = kind;
    if (savedPath_.empty()) {
        outcome.fileName = name_.empty() ? nameFromAddress(download_.get()) : name_;
    } else {
        g_autofree gchar* saved = g_path_get_basename(savedPath_.c_str());
        outcome.fileName = saved;
    }
    outcome.path = savedPath_;
    if (ended_) std::exchange(ended_, nullptr)(*this, outcome);
}

}  // namespace qb::gtk
