/*
 * Wraps the web view in a GtkOverlay and drives three things on top of it: the load line, the note
 * and the full screen hint. The view's signals reach the object through static functions that get
 * it as their data pointer, while the window reports its own full screen state by a call. The line
 * and the labels each run on a GLib timeout whose id is kept while it is pending and is 0
 * otherwise. The destructors remove what is pending, since a timeout that fired later would use a
 * dead object.
 */
#include "gtk/page_overlays_gtk.h"

#include <algorithm>
#include <utility>

#include "browser/full_screen.h"
#include "gtk/page_chrome_style.h"

namespace qb::gtk {

namespace {

constexpr const char* kLoadLineLabel = "페이지를 불러오는 중";
// Apart from the screen's top edge, where a pointer may wander.
constexpr int kHintMargin = 24;

// Over the page, never in the way of its pointer.
void addOverlay(GtkOverlay* overlay, GtkWidget* child) {
    // The child has to be in the overlay first: pass-through is a property of its place there, not
    // of the widget.
    gtk_overlay_add_overlay(overlay, child);
    gtk_overlay_set_overlay_pass_through(overlay, child, TRUE);
}

// The clamp keeps the value within what guint holds: 1.5 gives 1500, -2 gives 0, and 7200 is cut
// to 3600000, one hour.
guint milliseconds(double seconds) { return static_cast<guint>(std::clamp(seconds, 0.0, 3600.0) * 1000.0); }

// The constructor's initializer list uses this for the two labels, which works because overlay_ is
// declared, and so built, before them.
GtkOverlay* overlayOf(const GObjectPtr<GtkWidget>& widget) { return GTK_OVERLAY(widget.get()); }

}  // namespace

// --- transient labels ---------------------------------------------------------

TransientLabelGtk::TransientLabelGtk(GtkOverlay* overlay, GtkAlign valign) {
    // The labels are built before the constructor body of PageOverlaysGtk runs, so the load line
    // made there finds the style installed too.
    installPageChromeStyle();
    plate_ = GObjectPtr<GtkWidget>::adopt(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_style_context_add_class(gtk_widget_get_style_context(plate_.get()), kPageNoteClass);
    gtk_widget_set_halign(plate_.get(), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(plate_.get(), valign);
    if (valign == GTK_ALIGN_START) gtk_widget_set_margin_top(plate_.get(), kHintMargin);
    label_ = GObjectPtr<GtkWidget>::adopt(gtk_label_new(nullptr));
    gtk_container_add(GTK_CONTAINER(plate_.get()), label_.get());
    // Only the plate is shown and hidden from here on; the label inside stays visible.
    gtk_widget_show(label_.get());
    addOverlay(overlay, plate_.get());
}

TransientLabelGtk::~TransientLabelGtk() {
    if (source_) g_source_remove(std::exchange(source_, 0));
}

void TransientLabelGtk::show(const std::string& text, double seconds) {
    // The old timeout must go first, or it would hide the new text early: a one-second note
    // replaced after 0.8 seconds would vanish 0.2 seconds later.
    if (source_) g_source_remove(std::exchange(source_, 0));
    gtk_label_set_text(GTK_LABEL(label_.get()), text.c_str());
    gtk_widget_show(plate_.get());
    source_ = g_timeout_add(milliseconds(seconds), on_over, this);
}

void TransientLabelGtk::hide() {
    if (source_) g_source_remove(std::exchange(source_, 0));
    gtk_widget_hide(plate_.get());
}

gboolean TransientLabelGtk::on_over(gpointer self) {
    auto* label = static_cast<TransientLabelGtk*>(self);
    // GLib destroys the source on return, so its id must be forgotten, or the next show() would
    // remove a source that is gone.
    label->source_ = 0;
    gtk_widget_hide(label->plate_.get());
    return G_SOURCE_REMOVE;
}

// --- overlays -------------------------------------------------------------------

PageOverlaysGtk::PageOverlaysGtk(WebKitWebView* view)
    : view_(GObjectPtr<WebKitWebView>::retain(view)),
      overlay_(GObjectPtr<GtkWidget>::adopt(gtk_overlay_new())),
      note_(overlayOf(overlay_), GTK_ALIGN_CENTER),
      fullScreenHint_(overlayOf(overlay_), GTK_ALIGN_START) {
    GtkWidget* page = GTK_WIDGET(view);
    // view_ already holds a reference, so taking the view out of its old container does not
    // destroy it.
    if (GtkWidget* parent = gtk_widget_get_parent(page)) gtk_container_remove(GTK_CONTAINER(parent), page);
    gtk_container_add(GTK_CONTAINER(overlay_.get()), page);

    loadLine_ = GObjectPtr<GtkWidget>::adopt(gtk_progress_bar_new());
    gtk_widget_set_name(loadLine_.get(), kLoadLineName);
    gtk_widget_set_valign(loadLine_.get(), GTK_ALIGN_START);
    gtk_widget_set_halign(loadLine_.get(), GTK_ALIGN_FILL);
    atk_object_set_name(gtk_widget_get_accessible(loadLine_.get()), kLoadLineLabel);
    addOverlay(overlayOf(overlay_), loadLine_.get());

    g_signal_connect(view, "notify::is-loading", G_CALLBACK(on_notify_loading), this);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(on_notify_progress), this);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
    g_signal_connect(view, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
    // A load that began before the signals were connected is caught here, as its change of
    // is-loading has passed.
    loadingChanged();
}

PageOverlaysGtk::~PageOverlaysGtk() {
    if (loadLineSource_) g_source_remove(std::exchange(loadLineSource_, 0));
    // The view may live on after this object, so its handlers must not keep this pointer.
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    GtkWidget* page = GTK_WIDGET(view_.get());
    // Checked because the view may have been moved to another container in the meantime, which
    // must then keep it.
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
    // Cleared so that loadingChanged() does not take the finished timeout for a pending one and
    // can start another later.
    overlays->loadLineSource_ = 0;
    overlays->showLoadLine();
    return G_SOURCE_REMOVE;
}

void PageOverlaysGtk::loadingChanged() {
    if (webkit_web_view_is_loading(view_.get())) {
        // One timeout at a time, and none once the line is up. A load that ends after 200 ms
        // removes the timeout before its 300 ms are over, so the line stays hidden.
        if (!loadLineSource_ && !gtk_widget_get_visible(loadLine_.get()))
            loadLineSource_ = g_timeout_add(kLoadLineDelayMs, on_load_line_due, this);
        return;
    }
    if (loadLineSource_) g_source_remove(std::exchange(loadLineSource_, 0));
    gtk_widget_hide(loadLine_.get());
}

void PageOverlaysGtk::showLoadLine() {
    // The fraction is set before the line appears, or it could show where the previous load left
    // off.
    progressChanged();
    gtk_widget_show(loadLine_.get());
}

void PageOverlaysGtk::progressChanged() {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(loadLine_.get()),
                                  webkit_web_view_get_estimated_load_progress(view_.get()));
}

// --- full screen ------------------------------------------------------------------

// Not handled: the engine then takes the window into full screen itself.
gboolean PageOverlaysGtk::on_enter_fullscreen(WebKitWebView*, gpointer self) {
    static_cast<PageOverlaysGtk*>(self)->pageFullScreenChanged(true);
    return FALSE;
}

gboolean PageOverlaysGtk::on_leave_fullscreen(WebKitWebView*, gpointer self) {
    static_cast<PageOverlaysGtk*>(self)->pageFullScreenChanged(false);
    return FALSE;
}

void PageOverlaysGtk::pageFullScreenChanged(bool fullScreen) {
    // When the page enters first, the hint waits for windowFullScreenChanged(true), which then
    // finds this flag set and picks the page element's text.
    pageFullScreen_ = fullScreen;
    // A window in full screen already stays there: no change of the window's
    // own tells the user that Escape now leaves.
    if (fullScreen && windowFullScreen_) showFullScreenHint();
}

void PageOverlaysGtk::windowFullScreenChanged(bool fullScreen) {
    windowFullScreen_ = fullScreen;
    if (fullScreen) {
        showFullScreenHint();
        return;
    }
    // The engine ends a page's element's full screen with the window's.
    fullScreenHint_.hide();
}

void PageOverlaysGtk::showFullScreenHint() {
    // The page's state wins over the window's: with both in full screen, the hint is the one for
    // the page's element.
    const FullScreenKind kind = pageFullScreen_ ? FullScreenKind::pageElement : FullScreenKind::window;
    fullScreenHint_.show(std::string(fullScreenHint(kind)), kFullScreenHintSeconds);
}

}  // namespace qb::gtk
