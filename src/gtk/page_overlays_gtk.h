#pragma once

// What the app draws over a window's page without moving it: a thin line at
// the top while a main-frame load takes its time, and a short note in the
// middle (the zoom level). Main thread only.

#include <webkit2/webkit2.h>

#include <string>

#include "gtk/gobject_ptr.h"

namespace qb::gtk {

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
    // Replaces a note still shown.
    void showNote(const std::string& text, double seconds);

private:
    static void on_notify_loading(GObject*, GParamSpec*, gpointer);
    static void on_notify_progress(GObject*, GParamSpec*, gpointer);
    static gboolean on_load_line_due(gpointer);
    static gboolean on_note_over(gpointer);

    void loadingChanged();
    void showLoadLine();
    void progressChanged();

    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<GtkWidget> overlay_;
    GObjectPtr<GtkWidget> loadLine_;
    guint loadLineSource_ = 0;
    GObjectPtr<GtkWidget> note_;
    GObjectPtr<GtkWidget> noteLabel_;
    guint noteSource_ = 0;
};

}  // namespace qb::gtk
