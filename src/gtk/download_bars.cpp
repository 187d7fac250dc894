/*
 * Builds the GTK widgets for running downloads and for end messages, and ties each widget's life
 * to a C++ object. DownloadBarGtk packs them into the two boxes it was given and hands each object
 * to the caller, who removes the widget by destroying the object. Clicks go the other way: a GTK
 * signal carries the object as its data, and a static handler passes the click to a stored
 * callback. Cancelling or closing may destroy the object in that callback, so those handlers copy
 * the function out before they call it.
 */
#include "gtk/download_bars.h"

#include <utility>

#include "browser/download_policy.h"

namespace qb::gtk {

namespace {

// Response ids for the info bar's own buttons. GTK keeps negative numbers for its built-in
// responses, such as the close button's, so positive ids cannot collide with them.
constexpr int kOpenFile = 1;
constexpr int kOpenFolder = 2;

// The object holds the row, and the row owns the label, the bar and the button packed into it.
class DownloadRowGtk final : public DownloadRow {
public:
    // Packed from the start of `rows`, so rows stand in the order they were added. `cancel` may be
    // empty; the button then does nothing.
    DownloadRowGtk(GtkWidget* rows, const std::string& text, std::function<void()> cancel)
        : cancel_(std::move(cancel)) {
        row_ = GObjectPtr<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12));
        GtkWidget* row = row_.get();
        gtk_widget_set_margin_start(row, 12);
        gtk_widget_set_margin_end(row, 6);
        gtk_widget_set_margin_top(row, 3);
        gtk_widget_set_margin_bottom(row, 3);
        GtkWidget* label = gtk_label_new(text.c_str());
        // Shortening in the middle keeps both the start of the text and its end in view, and lets
        // the label shrink instead of widening the window.
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
        bar_ = gtk_progress_bar_new();
        gtk_widget_set_size_request(bar_, 160, -1);
        gtk_widget_set_valign(bar_, GTK_ALIGN_CENTER);
        gtk_box_pack_start(GTK_BOX(row), bar_, FALSE, FALSE, 0);
        GtkWidget* button = gtk_button_new_with_label(std::string(kCancelDownloadButton).c_str());
        gtk_widget_set_focus_on_click(button, FALSE);
        g_signal_connect(button, "clicked", G_CALLBACK(on_cancel_clicked), this);
        gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(rows), row, FALSE, FALSE, 0);
        gtk_widget_show_all(row);
    }
    ~DownloadRowGtk() override {
        g_signal_handlers_disconnect_by_data(row_.get(), this);
        // Takes the row out of the window's box and destroys its children too; the button's click
        // handler goes with the button.
        gtk_widget_destroy(row_.get());
    }
    DownloadRowGtk(const DownloadRowGtk&) = delete;
    DownloadRowGtk& operator=(const DownloadRowGtk&) = delete;

    // A fraction from 0 to 1 fills the bar that far. Without one, each call moves the bar's block
    // by one step, so it moves only as long as calls keep coming.
    void setProgress(std::optional<double> fraction) override {
        if (fraction) {
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), *fraction);
        } else {
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar_));
        }
    }

private:
    // Disconnecting comes first, so the button works once: a second click cannot ask for the
    // cancel again.
    static void on_cancel_clicked(GtkButton* button, gpointer self) {
        // The row may go inside the cancel; nothing of it is touched afterwards.
        g_signal_handlers_disconnect_by_data(button, self);
        // A copy, because destroying the row inside the call would also destroy cancel_ while it
        // is still running.
        auto cancel = static_cast<DownloadRowGtk*>(self)->cancel_;
        if (cancel) cancel();
    }

    GObjectPtr<GtkWidget> row_;
    GtkWidget* bar_ = nullptr;  // owned by the row
    std::function<void()> cancel_;
};

// An info bar whose look and buttons follow the message's kind. Only a finished download gets
// buttons to open the folder and the file; each kind gets the close button.
class DownloadMessageGtk final : public DownloadMessageView {
public:
    DownloadMessageGtk(GtkWidget* messages, const DownloadMessage& message, std::function<void(DownloadButton)> chosen,
                       std::function<void()> closed)
        : chosen_(std::move(chosen)), closed_(std::move(closed)) {
        bar_ = GObjectPtr<GtkWidget>::retain(gtk_info_bar_new());
        GtkInfoBar* bar = GTK_INFO_BAR(bar_.get());
        switch (message.kind) {
        case DownloadMessage::Kind::finished:
            // A click on the bar leaves the keyboard with the page.
            gtk_widget_set_focus_on_click(
                gtk_info_bar_add_button(bar, std::string(kOpenDownloadFolderButton).c_str(), kOpenFolder), FALSE);
            gtk_widget_set_focus_on_click(
                gtk_info_bar_add_button(bar, std::string(kOpenDownloadButton).c_str(), kOpenFile), FALSE);
            gtk_info_bar_set_message_type(bar, GTK_MESSAGE_INFO);
            break;
        case DownloadMessage::Kind::failed: gtk_info_bar_set_message_type(bar, GTK_MESSAGE_ERROR); break;
        case DownloadMessage::Kind::cancelled: gtk_info_bar_set_message_type(bar, GTK_MESSAGE_OTHER); break;
        }
        gtk_info_bar_set_show_close_button(bar, TRUE);
        label_ = gtk_label_new(message.text.c_str());
        gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
        gtk_label_set_xalign(GTK_LABEL(label_), 0.0f);
        // Set as plain text, not markup, so a path holding & or < shows as it is. Without a path
        // there is no tooltip.
        if (!message.path.empty()) gtk_widget_set_tooltip_text(label_, message.path.c_str());
        gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), label_);
        g_signal_connect(bar, "response", G_CALLBACK(on_response), this);
        // Packed from the end of the box, so the first message sits lowest and each later one goes
        // above it.
        gtk_box_pack_end(GTK_BOX(messages), bar_.get(), FALSE, FALSE, 0);
        // In the window first: the default is the window's.
        if (message.kind == DownloadMessage::Kind::finished) gtk_info_bar_set_default_response(bar, kOpenFile);
        gtk_widget_show_all(bar_.get());
    }
    ~DownloadMessageGtk() override {
        // Here the handler sits on the bar itself, so it is cut off before the bar is taken apart.
        g_signal_handlers_disconnect_by_data(bar_.get(), this);
        gtk_widget_destroy(bar_.get());
    }
    DownloadMessageGtk(const DownloadMessageGtk&) = delete;
    DownloadMessageGtk& operator=(const DownloadMessageGtk&) = delete;

    // False whenever there is nothing to measure against: the bar has no parent, the box has no
    // GDK window or is not mapped, or the display has no seat or pointer.
    bool pointerOver() const override {
        // Anywhere on the window's messages: they go together or not at all.
        GtkWidget* messages = gtk_widget_get_parent(bar_.get());
        GdkWindow* window = messages ? gtk_widget_get_window(messages) : nullptr;
        GdkDisplay* display = messages ? gtk_widget_get_display(messages) : nullptr;
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!window || !pointer || !gtk_widget_get_mapped(messages)) return false;
        int x = 0;
        int y = 0;
        // A box has no GDK window of its own: it uses its parent's, and its allocation is measured
        // in that same window. Pointer and area therefore share one origin and can be compared
        // directly.
        gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
        GtkAllocation area;
        gtk_widget_get_allocation(messages, &area);
        // The right and bottom edges are outside: with area.x 10 and width 100, x counts from 10
        // to 109, and 110 does not.
        return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
    }

    // Changes the text and the type in place. Buttons, tooltip and callbacks stay, so the folder
    // of a finished download can still be opened from the same bar.
    void reportNoProgram() override {
        gtk_label_set_text(GTK_LABEL(label_), std::string(kNoProgramForDownload).c_str());
        gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_.get()), GTK_MESSAGE_WARNING);
    }

private:
    // Any response other than the two button ids counts as closing. closed_ is copied before the
    // call, because the message's end would otherwise destroy the function while it runs.
    static void on_response(GtkInfoBar*, gint response, gpointer self) {
        auto* message = static_cast<DownloadMessageGtk*>(self);
        switch (response) {
        case kOpenFile: message->chosen_(DownloadButton::openFile); return;
        case kOpenFolder: message->chosen_(DownloadButton::openFolder); return;
        default:
            // The owner destroys this message in the call.
            if (auto closed = message->closed_) closed();
            return;
        }
    }

    GObjectPtr<GtkWidget> bar_;
    GtkWidget* label_ = nullptr;  // owned by the bar
    std::function<void(DownloadButton)> chosen_;
    std::function<void()> closed_;
};

}  // namespace

// Both boxes are retained, so the pointers stay valid even if the window lets go of them first.
DownloadBarGtk::DownloadBarGtk(GtkWidget* rows, GtkWidget* messages)
    : rows_(GObjectPtr<GtkWidget>::retain(rows)), messages_(GObjectPtr<GtkWidget>::retain(messages)) {}

std::unique_ptr<DownloadRow> DownloadBarGtk::addRow(const std::string& text, std::function<void()> cancel) {
    return std::make_unique<DownloadRowGtk>(rows_.get(), text, std::move(cancel));
}

// Closing does not remove the bar by itself: `closed` only tells the owner, and the bar stays
// until the owner drops the returned pointer.
std::unique_ptr<DownloadMessageView> DownloadBarGtk::showMessage(const DownloadMessage& message,
                                                                 std::function<void(DownloadButton)> chosen,
                                                                 std::function<void()> closed) {
    return std::make_unique<DownloadMessageGtk>(messages_.get(), message, std::move(chosen), std::move(closed));
}

}  // namespace qb::gtk
