#include "gtk/services_gtk.h"

#include <gtk/gtk.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "gtk/engine_environment.h"

namespace qb::gtk {

namespace {

using Work = std::function<void()>;

void deleteWork(gpointer data) { delete static_cast<Work*>(data); }

gboolean runOnce(gpointer data) {
    (*static_cast<Work*>(data))();
    return G_SOURCE_REMOVE;
}

gboolean runRepeating(gpointer data) {
    // GLib keeps the callback data alive until this dispatch returns, even
    // when the work destroys its own timer.
    (*static_cast<Work*>(data))();
    return G_SOURCE_CONTINUE;
}

guint milliseconds(double seconds) {
    if (!(seconds > 0)) return 0;  // negative and NaN run as soon as possible
    const double ms = std::round(seconds * 1000.0);
    if (ms >= static_cast<double>(std::numeric_limits<guint>::max())) return std::numeric_limits<guint>::max();
    return static_cast<guint>(ms);
}

class GSourceTimer final : public Timer {
public:
    explicit GSourceTimer(guint source) : source_(source) {}
    ~GSourceTimer() override { g_source_remove(source_); }
    GSourceTimer(const GSourceTimer&) = delete;
    GSourceTimer& operator=(const GSourceTimer&) = delete;

private:
    guint source_;
};

}  // namespace

void MainQueueGtk::async(std::function<void()> work) {
    // g_idle_add is safe from any thread; DEFAULT priority keeps posted work
    // from starving behind redraws.
    g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, new Work(std::move(work)), deleteWork);
}

void MainQueueGtk::asyncAfter(double seconds, std::function<void()> work) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds(seconds), runOnce, new Work(std::move(work)), deleteWork);
}

std::unique_ptr<Timer> MainQueueGtk::scheduledRepeatingTimer(double interval, std::function<void()> work) {
    const guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds(interval), runRepeating,
                                            new Work(std::move(work)), deleteWork);
    return std::make_unique<GSourceTimer>(source);
}

bool WorkspaceGtk::openURL(const Url& url) {
    g_autoptr(GAppLaunchContext) context = newAppLaunchContext(gdk_display_get_default());
    // The result alone counts; nobody is told why a launch failed.
    return g_app_info_launch_default_for_uri(url.absoluteString().c_str(), context, nullptr);
}

namespace {

constexpr int kShowItemsTimeoutMs = 5000;

std::string folderURI(const std::string& path) {
    g_autofree gchar* folder = g_path_get_dirname(path.c_str());
    g_autofree gchar* uri = g_filename_to_uri(folder, nullptr, nullptr);
    return uri ? uri : "";
}

bool launchDefault(const std::string& uri) {
    g_autoptr(GAppLaunchContext) context = newAppLaunchContext(gdk_display_get_default());
    return !uri.empty() && g_app_info_launch_default_for_uri(uri.c_str(), context, nullptr);
}

struct PendingShow {
    std::string folderURI;
    std::function<void(bool)> done;
};

void shownOrNot(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingShow> pending(static_cast<PendingShow*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    const bool shown = reply || launchDefault(pending->folderURI);
    if (pending->done) pending->done(shown);
}

}  // namespace

void WorkspaceGtk::showInFolder(const std::string& path, std::function<void(bool)> done) {
    g_autofree gchar* fileURI = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus || !fileURI) {
        const bool shown = launchDefault(folderURI(path));
        if (done) done(shown);
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", fileURI);
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, shownOrNot,
                           new PendingShow{folderURI(path), std::move(done)});
}

std::optional<std::string> WorkspaceGtk::desktopDownloadFolder() const {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (!folder) return std::nullopt;
    return std::string(folder);
}

PasteboardGtk::~PasteboardGtk() {
    if (clearSource_) g_source_remove(std::exchange(clearSource_, 0));
}

// A Wayland compositor takes a second claim on the clipboard made with the
// same input event's serial as stale and keeps the first: "clear, then set"
// would leave the empty text there. So the clipboard is claimed once.
void PasteboardGtk::clearContents() {
    if (!clearSource_) clearSource_ = g_idle_add(on_clear_idle, this);
}

gboolean PasteboardGtk::on_clear_idle(gpointer self) {
    static_cast<PasteboardGtk*>(self)->clearSource_ = 0;
    // Owning the selection with empty text is what "cleared" means to other
    // programs; clearing only works for an owner.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "", 0);
    return G_SOURCE_REMOVE;
}

void PasteboardGtk::setString(const std::string& text) {
    if (clearSource_) g_source_remove(std::exchange(clearSource_, 0));
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

}  // namespace qb::gtk
