#include "gtk/download_bars.h"

#include <memory>

#include "browser/download_policy.h"
#include "gtk/engine_environment.h"
#include "gtk/gobject_ptr.h"

namespace qb::gtk {

namespace {

constexpr const char* kAreaKey = "qb-download-area";
constexpr const char* kMessageKey = "qb-download-message";
constexpr int kOpenFile = 1;
constexpr int kOpenFolder = 2;
constexpr int kShowItemsTimeoutMs = 5000;

// What a message's buttons open; lives as long as the message.
struct MessageTarget {
    std::string fileURI;
    std::string folderURI;
};

// The desktop's default program, through GIO; never a shell.
bool launchDefault(const std::string& uri, GdkDisplay* display) {
    g_autoptr(GAppLaunchContext) context = newAppLaunchContext(display);
    g_autoptr(GError) error = nullptr;
    return g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
}

void reportNoProgram(GtkWidget* bar) {
    GtkWidget* content = gtk_info_bar_get_content_area(GTK_INFO_BAR(bar));
    GList* children = gtk_container_get_children(GTK_CONTAINER(content));
    if (children && GTK_IS_LABEL(children->data))
        gtk_label_set_text(GTK_LABEL(children->data), std::string(kNoProgramForDownload).c_str());
    g_list_free(children);
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_WARNING);
}

// The file manager shows the folder with the file selected; where none
// answers, the folder opens in the default program. `bar`, when given, says
// so when nothing opens it.
void showInFolder(GtkWidget* bar, const MessageTarget& target) {
    GdkDisplay* display = bar ? gtk_widget_get_display(bar) : gdk_display_get_default();
    g_autoptr(GError) error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (!launchDefault(target.folderURI, display) && bar) reportNoProgram(bar);
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", target.fileURI.c_str());
    struct Pending {
        GObjectPtr<GtkWidget> bar;
        std::string folderURI;
    };
    auto* pending = new Pending{bar ? GObjectPtr<GtkWidget>::retain(bar) : GObjectPtr<GtkWidget>{}, target.folderURI};
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) return;
            GtkWidget* bar = pending->bar.get();
            GdkDisplay* display = bar ? gtk_widget_get_display(bar) : gdk_display_get_default();
            if (!launchDefault(pending->folderURI, display) && bar) reportNoProgram(bar);
        },
        pending);
    g_object_unref(bus);
}

void on_message_response(GtkInfoBar* bar, gint response, gpointer data) {
    const auto& target = *static_cast<MessageTarget*>(data);
    switch (response) {
    case kOpenFile:
        if (!launchDefault(target.fileURI, gtk_widget_get_display(GTK_WIDGET(bar)))) reportNoProgram(GTK_WIDGET(bar));
        return;
    case kOpenFolder: showInFolder(GTK_WIDGET(bar), target); return;
    default: gtk_widget_destroy(GTK_WIDGET(bar)); return;
    }
}

void on_message_destroyed(gpointer data, GClosure*) { delete static_cast<MessageTarget*>(data); }

std::string folderName(const std::string& path) {
    g_autofree gchar* folder = g_path_get_dirname(path.c_str());
    g_autofree gchar* name = g_filename_display_basename(folder);
    return name;
}

std::string fileURI(const std::string& path) {
    g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    return uri ? uri : "";
}

}  // namespace

GtkWidget* downloadArea(WebKitWebView* view) {
    GtkWidget* content = view ? gtk_widget_get_parent(GTK_WIDGET(view)) : nullptr;
    if (!content || !GTK_IS_BOX(content)) return nullptr;
    if (auto* area = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(content), kAreaKey))) return area;
    GtkWidget* area = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(content), area, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(content), area, 0);
    gtk_widget_show(area);
    // Forgotten when it goes with its window.
    g_object_set_data(G_OBJECT(content), kAreaKey, area);
    g_signal_connect_swapped(area, "destroy",
                             G_CALLBACK(+[](GObject* box) { g_object_set_data(box, kAreaKey, nullptr); }), content);
    return area;
}

ProgressRow newProgressRow(const std::string& text) {
    ProgressRow row;
    row.row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_margin_start(row.row, 12);
    gtk_widget_set_margin_end(row.row, 6);
    gtk_widget_set_margin_top(row.row, 3);
    gtk_widget_set_margin_bottom(row.row, 3);
    row.label = gtk_label_new(text.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(row.label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_xalign(GTK_LABEL(row.label), 0.0f);
    gtk_box_pack_start(GTK_BOX(row.row), row.label, TRUE, TRUE, 0);
    row.bar = gtk_progress_bar_new();
    gtk_widget_set_size_request(row.bar, 160, -1);
    gtk_widget_set_valign(row.bar, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(row.row), row.bar, FALSE, FALSE, 0);
    row.cancel = gtk_button_new_with_label(std::string(kCancelDownloadButton).c_str());
    gtk_widget_set_focus_on_click(row.cancel, FALSE);
    gtk_box_pack_start(GTK_BOX(row.row), row.cancel, FALSE, FALSE, 0);
    gtk_widget_show_all(row.row);
    return row;
}

std::string downloadOutcomeText(const DownloadOutcome& outcome) {
    switch (outcome.kind) {
    case DownloadOutcome::Kind::finished: return downloadFinishedText(outcome.fileName, folderName(outcome.path));
    case DownloadOutcome::Kind::failed: return downloadFailedText(outcome.fileName);
    case DownloadOutcome::Kind::cancelled: return downloadCancelledText(outcome.fileName);
    }
    return {};
}

void openDownloadedItem(const std::string& path, bool inFolder) {
    g_autofree gchar* folder = g_path_get_dirname(path.c_str());
    const MessageTarget target{fileURI(path), fileURI(folder)};
    if (inFolder) {
        showInFolder(nullptr, target);
    } else if (GdkDisplay* display = gdk_display_get_default()) {
        launchDefault(target.fileURI, display);
    }
}

void showDownloadMessage(WebKitWebView* view, const DownloadOutcome& outcome) {
    GtkWidget* area = downloadArea(view);
    if (!area) return;
    GtkWidget* bar = gtk_info_bar_new();
    const std::string text = downloadOutcomeText(outcome);
    switch (outcome.kind) {
    case DownloadOutcome::Kind::finished:
        // A click on the bar leaves the keyboard with the page.
        gtk_widget_set_focus_on_click(
            gtk_info_bar_add_button(GTK_INFO_BAR(bar), std::string(kOpenDownloadFolderButton).c_str(), kOpenFolder),
            FALSE);
        gtk_widget_set_focus_on_click(
            gtk_info_bar_add_button(GTK_INFO_BAR(bar), std::string(kOpenDownloadButton).c_str(), kOpenFile), FALSE);
        gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_INFO);
        break;
    case DownloadOutcome::Kind::failed: gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_ERROR); break;
    case DownloadOutcome::Kind::cancelled: gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_OTHER); break;
    }
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    if (!outcome.path.empty()) gtk_widget_set_tooltip_text(label, outcome.path.c_str());
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);

    g_autofree gchar* folder = g_path_get_dirname(outcome.path.c_str());
    auto* target = new MessageTarget{fileURI(outcome.path), fileURI(folder)};
    g_signal_connect_data(bar, "response", G_CALLBACK(on_message_response), target, on_message_destroyed,
                          GConnectFlags{});
    // One message per window: the latest download's replaces the one before.
    if (auto* previous = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(area), kMessageKey)))
        gtk_widget_destroy(previous);
    g_object_set_data(G_OBJECT(area), kMessageKey, bar);
    g_signal_connect(bar, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer box) {
                         if (g_object_get_data(G_OBJECT(box), kMessageKey) == gone)
                             g_object_set_data(G_OBJECT(box), kMessageKey, nullptr);
                     }),
                     area);
    gtk_box_pack_end(GTK_BOX(area), bar, FALSE, FALSE, 0);
    if (outcome.kind == DownloadOutcome::Kind::finished)
        gtk_info_bar_set_default_response(GTK_INFO_BAR(bar), kOpenFile);
    gtk_widget_show_all(bar);
}

}  // namespace qb::gtk
