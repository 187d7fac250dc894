/*
 * Drives WebKit's find controller from a small row of widgets and shows the position among the
 * matches. An edit, Enter or a button leads to a new search or a step; a new search asks the
 * engine for a count and a first match, whose answers come back later as separate signals in
 * either order. The shown position is kept here rather than read from the engine, so the handlers
 * combine the two answers. At most one view is attached at a time, and its handlers are removed
 * before another takes its place.
 */
#include "gtk/find_bar_gtk.h"

#include <utility>

namespace qb::gtk {

namespace {

constexpr const char* kPlaceholder = "페이지에서 찾기";
constexpr const char* kPreviousTooltip = "이전 항목";
constexpr const char* kNextTooltip = "다음 항목";
constexpr const char* kCloseTooltip = "찾기 닫기";
// Wrapping makes a step past the last match go on from the first one.
constexpr guint kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* iconButton(const char* icon, const char* tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
    gtk_widget_set_tooltip_text(button, tooltip);
    // Keeps the keyboard in the search field when a button is clicked.
    gtk_widget_set_focus_on_click(button, FALSE);
    return button;
}

}  // namespace

FindBarGtk::FindBarGtk() {
    bar_ = GObjectPtr<GtkWidget>::adopt(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
    gtk_container_set_border_width(GTK_CONTAINER(bar_.get()), 4);
    // A new widget's reference is floating. Retaining adds one of our own, and packing into the
    // box later sinks the floating one, so box and bar each hold a reference.
    entry_ = GObjectPtr<GtkWidget>::retain(gtk_search_entry_new());
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_.get()), kPlaceholder);
    gtk_entry_set_width_chars(GTK_ENTRY(entry_.get()), 28);
    previous_ = GObjectPtr<GtkWidget>::retain(iconButton("go-up-symbolic", kPreviousTooltip));
    next_ = GObjectPtr<GtkWidget>::retain(iconButton("go-down-symbolic", kNextTooltip));
    status_ = GObjectPtr<GtkWidget>::retain(gtk_label_new(""));
    gtk_label_set_xalign(GTK_LABEL(status_.get()), 0.0f);
    close_ = GObjectPtr<GtkWidget>::retain(iconButton("window-close-symbolic", kCloseTooltip));
    gtk_button_set_relief(GTK_BUTTON(close_.get()), GTK_RELIEF_NONE);

    GtkBox* box = GTK_BOX(bar_.get());
    gtk_box_pack_start(box, entry_.get(), FALSE, FALSE, 0);
    gtk_box_pack_start(box, previous_.get(), FALSE, FALSE, 0);
    gtk_box_pack_start(box, next_.get(), FALSE, FALSE, 0);
    gtk_box_pack_start(box, status_.get(), TRUE, TRUE, 6);
    gtk_box_pack_end(box, close_.get(), FALSE, FALSE, 0);
    // The children are made visible once, then the box alone is hidden and opts out of show_all. A
    // show_all on the window therefore does not reveal the bar, and showing the box is enough
    // later.
    gtk_widget_show_all(bar_.get());
    gtk_widget_set_no_show_all(bar_.get(), TRUE);
    gtk_widget_hide(bar_.get());

    // GtkSearchEntry emits this a short while after the last edit, so Enter can arrive first;
    // step() and on_search_changed allow for that.
    g_signal_connect(entry_.get(), "search-changed", G_CALLBACK(on_search_changed), this);
    g_signal_connect(entry_.get(), "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(entry_.get(), "stop-search", G_CALLBACK(on_stop_search), this);
    g_signal_connect(entry_.get(), "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(previous_.get(), "clicked", G_CALLBACK(on_previous_clicked), this);
    g_signal_connect(next_.get(), "clicked", G_CALLBACK(on_next_clicked), this);
    g_signal_connect(close_.get(), "clicked", G_CALLBACK(on_close_clicked), this);
}

FindBarGtk::~FindBarGtk() {
    detach();
    // The layout may hold its own references and keep these widgets after the bar is gone, so
    // their handlers must not keep pointing here.
    for (const auto* widget : {&entry_, &previous_, &next_, &close_})
        g_signal_handlers_disconnect_by_data(widget->get(), this);
}

void FindBarGtk::attach(WebKitWebView* view) {
    // Returning early for the same view keeps its handlers from being connected twice.
    if (view_.get() == view) return;
    detach();
    view_ = GObjectPtr<WebKitWebView>::retain(view);
    WebKitFindController* find = controller();
    g_signal_connect(find, "found-text", G_CALLBACK(on_found_text), this);
    g_signal_connect(find, "failed-to-find-text", G_CALLBACK(on_failed_to_find_text), this);
    g_signal_connect(find, "counted-matches", G_CALLBACK(on_counted_matches), this);
}

void FindBarGtk::detach() {
    if (!view_) return;
    WebKitFindController* find = controller();
    // The highlights are cleared and the handlers removed while view_ is still set, because
    // controller() goes through it.
    webkit_find_controller_search_finish(find);
    g_signal_handlers_disconnect_by_data(find, this);
    view_.reset();
}

WebKitFindController* FindBarGtk::controller() const { return webkit_web_view_get_find_controller(view_.get()); }

void FindBarGtk::show(WebKitWebView* view) {
    attach(view);
    gtk_widget_show(bar_.get());
    // Focusing a field selects its text, so typing replaces the last search.
    gtk_widget_grab_focus(entry_.get());
    // Still set when the bar is shown again without having been closed, for example for another
    // view, whose page then needs a search of its own.
    if (searched_) search();
}

void FindBarGtk::close() {
    // Without this, closing a hidden bar would pull the keyboard focus to the page.
    if (!gtk_widget_get_visible(bar_.get())) return;
    if (view_) webkit_find_controller_search_finish(controller());
    searched_ = false;
    // The field keeps its text. With searched_ false, the next step() starts a fresh search
    // instead of moving on.
    searchedText_.clear();
    position_ = {};
    showStatus();
    gtk_widget_hide(bar_.get());
    if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
}

// --- searching --------------------------------------------------------------

void FindBarGtk::search() {
    if (!view_) return;
    // Remembered so that step() and on_search_changed can tell an edited field from one already
    // searched.
    searchedText_ = gtk_entry_get_text(GTK_ENTRY(entry_.get()));
    WebKitFindController* find = controller();
    position_ = {};
    if (searchedText_.empty()) {
        searched_ = false;
        awaitingFirst_ = false;
        webkit_find_controller_search_finish(find);
        showStatus();
        return;
    }
    searched_ = true;
    // Both flags are set before the engine is asked, since found() and counted() read them when
    // the answers arrive.
    awaitingFirst_ = true;
    webkit_find_controller_count_matches(find, searchedText_.c_str(), kFindOptions, kMaxFindMatches);
    webkit_find_controller_search(find, searchedText_.c_str(), kFindOptions, kMaxFindMatches);
}

void FindBarGtk::step(bool forward) {
    if (!view_) return;
    // Covers Enter pressed before the delayed search-changed signal. That signal then finds the
    // text already searched and does nothing.
    if (!searched_ || searchedText_ != gtk_entry_get_text(GTK_ENTRY(entry_.get()))) {
        search();
        return;
    }
    // Zero means either no match or a count that has not arrived yet, so there is no position to
    // move from.
    if (position_.total == 0) return;
    position_ = stepped(position_, forward);
    if (forward) {
        webkit_find_controller_search_next(controller());
    } else {
        webkit_find_controller_search_previous(controller());
    }
    showStatus();
}

void FindBarGtk::found() {
    // Steps also make the engine report found text. Only the first report after a new search sets
    // the position; stepped() has already moved it for the others.
    if (!std::exchange(awaitingFirst_, false)) return;
    position_.current = position_.total > 0 ? 1 : 0;
    showStatus();
}

void FindBarGtk::notFound() {
    awaitingFirst_ = false;
    position_ = {};
    showStatus();
}

void FindBarGtk::counted(guint count) {
    // Drops a count that arrives after the bar was closed or the field emptied.
    if (!searched_) return;
    // If 5 matches are counted before the first is selected, current is held at 0 until found()
    // makes it 1. If the count comes later, a current of 3 is kept when 5 are counted, but gives
    // way to firstMatch's position when only 2 are.
    const unsigned current = position_.current;
    position_ = firstMatch(count);
    // Until the engine has selected the first match, nothing is current.
    if (awaitingFirst_)
        position_.current = 0;
    else if (current > 0 && current <= count)
        position_.current = current;
    showStatus();
}

void FindBarGtk::showStatus() {
    gtk_label_set_text(GTK_LABEL(status_.get()), findStatusText(position_, searched_).c_str());
}

// --- signals ----------------------------------------------------------------

void FindBarGtk::on_search_changed(GtkSearchEntry*, gpointer self) {
    auto* bar = static_cast<FindBarGtk*>(self);
    if (bar->searchedText_ != gtk_entry_get_text(GTK_ENTRY(bar->entry_.get()))) bar->search();
}

void FindBarGtk::on_activate(GtkEntry*, gpointer self) { static_cast<FindBarGtk*>(self)->step(true); }

void FindBarGtk::on_stop_search(GtkSearchEntry*, gpointer self) { static_cast<FindBarGtk*>(self)->close(); }

// Returning TRUE keeps the key from the entry's own handling, so Enter does not also emit
// "activate" and step twice.
gboolean FindBarGtk::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* bar = static_cast<FindBarGtk*>(self);
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool shift = modifiers == GDK_SHIFT_MASK;
    // Only a plain key or Shift alone counts: Shift+F3 steps back, while Ctrl+Enter is left to
    // others.
    if (modifiers != 0 && !shift) return FALSE;
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_F3: bar->step(!shift); return TRUE;
    case GDK_KEY_Escape: bar->close(); return TRUE;
    default: return FALSE;
    }
}

void FindBarGtk::on_previous_clicked(GtkButton*, gpointer self) { static_cast<FindBarGtk*>(self)->step(false); }

void FindBarGtk::on_next_clicked(GtkButton*, gpointer self) { static_cast<FindBarGtk*>(self)->step(true); }

void FindBarGtk::on_close_clicked(GtkButton*, gpointer self) { static_cast<FindBarGtk*>(self)->close(); }

void FindBarGtk::on_found_text(WebKitFindController*, guint, gpointer self) { static_cast<FindBarGtk*>(self)->found(); }

void FindBarGtk::on_failed_to_find_text(WebKitFindController*, gpointer self) {
    static_cast<FindBarGtk*>(self)->notFound();
}

void FindBarGtk::on_counted_matches(WebKitFindController*, guint count, gpointer self) {
    static_cast<FindBarGtk*>(self)->counted(count);
}

}  // namespace qb::gtk
