#include "gtk/page_overlays_gtk.h"

#include <algorithm>
#include <utility>

#include "gtk/page_chrome_style.h"

namespace qb::gtk {

namespace {

constexpr const char* kLoadLineLabel = "페이지를 불러오는 중";

// Over the page, never in the way of its pointer.
void addOverlay(GtkOverlay* overlay, GtkWidget* child) {
    gtk_overlay_add_overlay(overlay, child);
    gtk_overlay_set_overlay_pass_through(overlay, child, TRUE);
}

guint milliseconds(double seconds) { return static_cast<guint>(std::clamp(seconds, 0.0, 3600.0) * 1000.0); }

}  // namespace

PageOverlaysGtk::PageOverlaysGtk(WebKitWebView* view) : view_(GObjectPtr<WebKitWebView>::retain(view)) {
    installPageChromeStyle();
    overlay_ = GObjectPtr<GtkWidget>::adopt(gtk_overlay_new());
    GtkWidget* page = GTK_WIDGET(view);
    if (GtkWidget* parent = gtk_widget_get_parent(page)) gtk_container_remove(GTK_CONTAINER(parent), page);
    gtk_container_add(GTK_CONTAINER(overlay_.get()), page);

    loadLine_ = GObjectPtr<GtkWidget>::adopt(gtk_progress_bar_new());
    gtk_widget_set_name(loadLine_.get(), kLoadLineName);
    gtk_widget_set_valign(loadLine_.get(), GTK_ALIGN_START);
    gtk_widget_set_halign(loadLine_.get(), GTK_ALIGN_FILL);
    atk_object_set_name(gtk_widget_get_accessible(loadLine_.get()), kLoadLineLabel);
    addOverlay(GTK_OVERLAY(overlay_.get()), loadLine_.get());

    note_ = GObjectPtr<GtkWidget>::adopt(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_widget_set_name(note_.get(), kPageNoteName);
    gtk_widget_set_halign(note_.get(), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(note_.get(), GTK_ALIGN_CENTER);
    noteLabel_ = GObjectPtr<GtkWidget>::adopt(gtk_label_new(nullptr));
    gtk_container_add(GTK_CONTAINER(note_.get()), noteLabel_.get());
    gtk_widget_show(noteLabel_.get());
    addOverlay(GTK_OVERLAY(overlay_.get()), note_.get());

    g_signal_connect(view, "notify::is-loading", G_CALLBACK(on_notify_loading), this);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(on_notify_progress), this);
    loadingChanged();
}

PageOverlaysGtk::~PageOverlaysGtk() {
    if (loadLineSource_) g_source_remove(std::exchange(loadLineSource_, 0));
    if (noteSource_) g_source_remove(std::exchange(noteSource_, 0));
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    GtkWidget* page = GTK_WIDGET(view_.get());
    if (gtk_widget_get_parent(page) == overlay_.get()) gtk_container_remove(GTK_CONTAINER(overlay_.get()), page);
    if (GtkWidget* parent = gtk_widget_get_parent(overlay_.get()))
        gtk_container_remove(GTK_CONTAINER(parent), overlay_.get());
}

// --- the load line ------------------------------------------------------------

// The engine's main-frame loading, which a new load keeps on when it replaces
// one that was running, and a failure or a lost web process ends.
void PageOverlaysGtk::on_notify_loading(GObject*, GParamSpec*, gpointer self) {
    static_cast<PageOverlaysGtk*>(self)->loadingChanged();
}

void PageOverlaysGtk::on_notify_progress(GObject*, GParamSpec*, gpointer self) {
    static_cast<PageOverlaysGtk*>(self)->progressChanged();
}

gboolean PageOverlaysGtk::on_load_line_due(gpointer self) {
    auto* overlays = static_cast<PageOverlaysGtk*>(self);
    overlays->loadLineSource_ = 0;
    overlays->showLoadLine();
    return G_SOURCE_REMOVE;
}

void PageOverlaysGtk::loadingChanged() {
    if (webkit_web_view_is_loading(view_.get())) {
        if (!loadLineSource_ && !gtk_widget_get_visible(loadLine_.get()))
            loadLineSource_ = g_timeout_add(kLoadLineDelayMs, on_load_line_due, this);
        return;
    }
    if (loadLineSource_) g_source_remove(std::exchange(loadLineSource_, 0));
    gtk_widget_hide(loadLine_.get());
}

void PageOverlaysGtk::showLoadLine() {
    progressChanged();
    gtk_widget_show(loadLine_.get());
}

void PageOverlaysGtk::progressChanged() {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(loadLine_.get()),
                                  webkit_web_view_get_estimated_load_progress(view_.get()));
}

// --- the note -------------------------------------------------------------------

void PageOverlaysGtk::showNote(const std::string& text, double seconds) {
    if (noteSource_) g_source_remove(std::exchange(noteSource_, 0));
    gtk_label_set_text(GTK_LABEL(noteLabel_.get()), text.c_str());
    gtk_widget_show(note_.get());
    noteSource_ = g_timeout_add(milliseconds(seconds), on_note_over, this);
}

gboolean PageOverlaysGtk::on_note_over(gpointer self) {
    auto* overlays = static_cast<PageOverlaysGtk*>(self);
    overlays->noteSource_ = 0;
    gtk_widget_hide(overlays->note_.get());
    return G_SOURCE_REMOVE;
}

}  // namespace qb::gtk
