#pragma once

// The find bar of a window: a search field, previous and next buttons, the
// count of matches and a close button, searching one web view's page with
// the engine's find controller. Enter and F3 go to the next match, with
// Shift to the previous one; Escape closes the bar and clears the
// highlights. Main thread only.

#include <webkit2/webkit2.h>

#include <string>

#include "browser/find_in_page.h"
#include "gtk/gobject_ptr.h"

namespace qb::gtk {

class FindBarGtk {
public:
    // Hidden until shown; the caller packs widget() into its layout.
    FindBarGtk();
    ~FindBarGtk();
    FindBarGtk(const FindBarGtk&) = delete;
    FindBarGtk& operator=(const FindBarGtk&) = delete;

    GtkWidget* widget() const { return bar_.get(); }
    // Shows the bar for the view's page with the keyboard in the field, its
    // text selected; a text already there is searched again.
    void show(WebKitWebView* view);
    void close();

private:
    static void on_search_changed(GtkSearchEntry*, gpointer);
    static void on_activate(GtkEntry*, gpointer);
    static void on_stop_search(GtkSearchEntry*, gpointer);
    static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer);
    static void on_previous_clicked(GtkButton*, gpointer);
    static void on_next_clicked(GtkButton*, gpointer);
    static void on_close_clicked(GtkButton*, gpointer);
    static void on_found_text(WebKitFindController*, guint, gpointer);
    static void on_failed_to_find_text(WebKitFindController*, gpointer);
    static void on_counted_matches(WebKitFindController*, guint, gpointer);

    void attach(WebKitWebView* view);
    void detach();
    WebKitFindController* controller() const;
    void search();
    // A changed text is searched first; otherwise the next or previous match.
    void step(bool forward);
    void found();
    void notFound();
    void counted(guint count);
    void showStatus();

    GObjectPtr<GtkWidget> bar_;
    GObjectPtr<GtkWidget> entry_;
    GObjectPtr<GtkWidget> status_;
    GObjectPtr<GtkWidget> previous_;
    GObjectPtr<GtkWidget> next_;
    GObjectPtr<GtkWidget> close_;
    GObjectPtr<WebKitWebView> view_;
    std::string searchedText_;
    bool searched_ = false;
    // Set by a new search until the engine reports its first match.
    bool awaitingFirst_ = false;
    FindPosition position_;
};

}  // namespace qb::gtk
