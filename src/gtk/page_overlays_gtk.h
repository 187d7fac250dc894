#pragma once

// What the app draws over a window's page without moving it: a thin line at
// the top while a main-frame load takes its time, a short note in the middle
// (the zoom level), and on the way into full screen a hint at the top that
// says how to leave it. Main thread only.

#include <webkit2/webkit2.h>

#include <string>

#include "gtk/gobject_ptr.h"

namespace qb::gtk {

// A text over the page for a while, on the notes' dark plate.
class TransientLabelGtk {
public:
    // Hidden; `valign` places it in the overlay.
    TransientLabelGtk(GtkOverlay* overlay, GtkAlign valign);
    ~TransientLabelGtk();
    TransientLabelGtk(const TransientLabelGtk&) = delete;
    TransientLabelGtk& operator=(const TransientLabelGtk&) = delete;

    // Replaces a text still shown.
    void show(const std::string& text, double seconds);
    void hide();

private:
    static gboolean on_over(gpointer);

    GObjectPtr<GtkWidget> plate_;
    GObjectPtr<GtkWidget> label_;
    guint source_ = 0;
};

class PageOverlaysGtk {
public:
    // How long a load runs before the line shows: a quick one never flickers.
    static constexpr guint kLoadLineDelayMs = 300;

    // Puts the view into an overlay (out of any container it was in); it
    // leaves the overlay again when this goes.
    explicit PageOverlaysGtk(WebKitWebView* view);
    ~PageOverlaysGtk();
    PageOverlaysGtk(const PageOverlaysGtk&) = delete;
    PageOverlaysGtk& operator=(const PageOverlaysGtk&) = delete;

    // The overlay, for the window to pack where the view would go.
    GtkWidget* widget() const { return overlay_.get(); }
    void showNote(const std::string& text, double seconds) { note_.show(text, seconds); }
    // The window went into or out of full screen: in, the hint says how to leave.
    void windowFullScreenChanged(bool fullScreen);

private:
    static void on_notify_loading(GObject*, GParamSpec*, gpointer);
    static void on_notify_progress(GObject*, GParamSpec*, gpointer);
    static gboolean on_load_line_due(gpointer);
    static gboolean on_enter_fullscreen(WebKitWebView*, gpointer);
    static gboolean on_leave_fullscreen(WebKitWebView*, gpointer);

    void loadingChanged();
    void showLoadLine();
    void progressChanged();
    void pageFullScreenChanged(bool fullScreen);
    void showFullScreenHint();

    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<GtkWidget> overlay_;
    GObjectPtr<GtkWidget> loadLine_;
    guint loadLineSource_ = 0;
    TransientLabelGtk note_;
    TransientLabelGtk fullScreenHint_;
    bool windowFullScreen_ = false;
    // Between the engine's enter-fullscreen and leave-fullscreen.
    bool pageFullScreen_ = false;
};

}  // namespace qb::gtk
