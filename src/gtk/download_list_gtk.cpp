/*
 * Keeps one window for the whole life of the object and rebuilds its rows on each show(). A button
 * carries its item's index and its kind as object data, and a single click handler reads them back
 * and passes them to the callback. The index counts in the vector given to the last show(), so the
 * callback and the rows are replaced together in that call.
 */
#include "gtk/download_list_gtk.h"

#include <string>

#include "browser/download_policy.h"

namespace qb::gtk {

namespace {

constexpr const char* kIndexKey = "qb-download-index";
constexpr const char* kButtonKey = "qb-download-button";

// Index 0 is stored as a null pointer and reads back as 0, just like data that was never set. Both
// keys are therefore set on each button made here.
GtkWidget* newButton(const char* label, std::size_t index, DownloadButton kind, GCallback clicked, gpointer self) {
    GtkWidget* button = gtk_button_new_with_label(label);
    g_object_set_data(G_OBJECT(button), kIndexKey, GSIZE_TO_POINTER(index));
    g_object_set_data(G_OBJECT(button), kButtonKey, GINT_TO_POINTER(static_cast<int>(kind)));
    g_signal_connect(button, "clicked", clicked, self);
    return button;
}

}  // namespace

DownloadListGtk::DownloadListGtk() {
    window_ = GObjectPtr<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = GTK_WINDOW(window_.get());
    gtk_window_set_title(window, std::string(kDownloadListTitle).c_str());
    gtk_window_set_default_size(window, 520, 360);
    // Closing only hides it: the next menu choice shows it again.
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    // Never scrolls sideways; long names are shortened in the middle instead.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    list_ = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_NONE);
    gtk_container_add(GTK_CONTAINER(scroller), list_);
    gtk_container_add(GTK_CONTAINER(window), scroller);
    // Shows the contents but not the window, which stays hidden until show() is called with
    // `present`.
    gtk_widget_show_all(scroller);
}

// GTK itself keeps a reference to a toplevel window, so letting go of ours would not close it; it
// has to be destroyed.
DownloadListGtk::~DownloadListGtk() { gtk_widget_destroy(window_.get()); }

// Without `present` the rows are refreshed where they are: a hidden window stays hidden and a
// visible one is not raised.
void DownloadListGtk::show(const std::vector<DownloadListItem>& items,
                           std::function<void(std::size_t, DownloadButton)> chosen, bool present) {
    chosen_ = std::move(chosen);
    fill(items);
    if (present) gtk_window_present(GTK_WINDOW(window_.get()));
}

void DownloadListGtk::fill(const std::vector<DownloadListItem>& items) {
    // GTK returns a new list of the children, so rows can be destroyed while it is walked. Only
    // the list itself is ours to free.
    GList* rows = gtk_container_get_children(GTK_CONTAINER(list_));
    for (GList* row = rows; row; row = row->next) gtk_widget_destroy(GTK_WIDGET(row->data));
    g_list_free(rows);
    // The latest download first.
    for (std::size_t index = items.size(); index-- > 0;) {
        // The loop compares before it subtracts: three items give 2, 1, 0, and an empty vector
        // gives no pass, so the unsigned index is never used after wrapping.
        const DownloadListItem& item = items[index];
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        gtk_widget_set_margin_start(row, 12);
        gtk_widget_set_margin_end(row, 12);
        gtk_widget_set_margin_top(row, 6);
        gtk_widget_set_margin_bottom(row, 6);
        GtkWidget* name = gtk_label_new(item.name.c_str());
        gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_xalign(GTK_LABEL(name), 0.0f);
        gtk_box_pack_start(GTK_BOX(row), name, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(row), gtk_label_new(item.state.c_str()), FALSE, FALSE, 0);
        // The buttons get the index in `items`, not the row's place on screen: of three items, the
        // top row carries 2.
        if (item.saved) {
            gtk_box_pack_start(GTK_BOX(row),
                               newButton(std::string(kOpenDownloadFolderButton).c_str(), index,
                                         DownloadButton::openFolder, G_CALLBACK(on_button_clicked), this),
                               FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(row),
                               newButton(std::string(kOpenDownloadButton).c_str(), index, DownloadButton::openFile,
                                         G_CALLBACK(on_button_clicked), this),
                               FALSE, FALSE, 0);
        }
        // -1 appends. The list box wraps each box in a row of its own, and those wrappers are the
        // children destroyed on the next fill.
        gtk_list_box_insert(GTK_LIST_BOX(list_), row, -1);
        gtk_widget_show_all(row);
    }
}

void DownloadListGtk::on_button_clicked(GtkButton* button, gpointer self) {
    auto* list = static_cast<DownloadListGtk*>(self);
    const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), kIndexKey));
    const auto kind = static_cast<DownloadButton>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), kButtonKey)));
    // Index and kind are already read and the callback is copied, because it may call show(),
    // which replaces chosen_ and destroys the clicked button.
    if (auto chosen = list->chosen_) chosen(index, kind);
}

}  // namespace qb::gtk
