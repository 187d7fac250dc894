/*
 * Turns an Alert into a GtkMessageDialog and the dialog's response back into an AlertResult. Modal
 * alerts and sheets share buildAlertDialog and alertResult, so both number their buttons and treat
 * dismissal alike. runModal waits in a nested loop and destroys its dialog itself, while
 * beginSheet returns at once and leaves the answer to on_sheet_response, with its state attached
 * to the dialog. Dialogs that runModal waits on are listed in modalDialogs_, through which
 * endModalLoops answers them.
 */
#include "platform/gtk/alert_dialogs.h"

#include <string>

#include "platform/gtk/deferred_destroy.h"

namespace qb::gtk {

namespace {

constexpr const char* kDefaultButton = "확인";
constexpr int kAccessoryWidth = 260;
constexpr int kAccessoryHeight = 24;

// The entry stays null for an alert without a text field. The button count includes the default
// button, because alertResult works out the cancelling answer from it.
struct AlertDialog {
    GtkWidget* dialog = nullptr;
    GtkWidget* entry = nullptr;
    std::size_t buttonCount = 0;
};

AlertDialog buildAlertDialog(const Alert& alert, GtkWindow* parent, GtkDialogFlags flags) {
    AlertDialog built;
    // The text goes through "%s", so a percent sign in it is shown and not read as a format.
    built.dialog = gtk_message_dialog_new(parent, flags, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                                          alert.messageText.c_str());
    if (!alert.informativeText.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(built.dialog), "%s", alert.informativeText.c_str());

    std::vector<std::string> buttons = alert.buttons;
    if (buttons.empty()) buttons.emplace_back(kDefaultButton);
    built.buttonCount = buttons.size();
    // Responses follow the order of the buttons: the third one answers kAlertFirstButtonReturn +
    // 2.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(built.dialog), buttons[i].c_str(),
                              static_cast<gint>(kAlertFirstButtonReturn + static_cast<long>(i)));
    // Return answers the first button.
    gtk_dialog_set_default_response(GTK_DIALOG(built.dialog), static_cast<gint>(kAlertFirstButtonReturn));

    if (alert.accessoryTextField) {
        built.entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(built.entry), alert.accessoryTextField->c_str());
        // Return typed in the entry then presses the default button.
        gtk_entry_set_activates_default(GTK_ENTRY(built.entry), TRUE);
        gtk_widget_set_size_request(built.entry, kAccessoryWidth, kAccessoryHeight);
        gtk_widget_set_halign(built.entry, GTK_ALIGN_START);
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(built.dialog));
        gtk_box_pack_start(GTK_BOX(area), built.entry, FALSE, FALSE, 0);
        gtk_widget_show(built.entry);
    }
    // Alerts carry no window title of their own (GTK would show the program's).
    gtk_window_set_title(GTK_WINDOW(built.dialog), "");
    // Without a parent there is nothing to centre on but the screen.
    gtk_window_set_position(GTK_WINDOW(built.dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    GtkWidget* focus = built.entry ? built.entry
                                   : gtk_dialog_get_widget_for_response(GTK_DIALOG(built.dialog),
                                                                        static_cast<gint>(kAlertFirstButtonReturn));
    if (focus) gtk_widget_grab_focus(focus);
    return built;
}

AlertResult alertResult(gint response, const AlertDialog& built) {
    AlertResult result;
    const long count = static_cast<long>(built.buttonCount);
    if (response >= kAlertFirstButtonReturn && response < kAlertFirstButtonReturn + count) {
        result.response = response;
    } else {
        // Escape or the window's close: the cancelling answer, never the first.
        result.response = count >= 2 ? kAlertFirstButtonReturn + count - 1 : 0;
    }
    // Filled in for a dismissal too. The string belongs to the entry, so this has to run before
    // the dialog is destroyed.
    if (built.entry) result.accessoryText = gtk_entry_get_text(GTK_ENTRY(built.entry));
    return result;
}

struct Sheet {
    AlertDialog built;
    std::function<void(AlertResult)> completion;
    bool answered = false;
};

void on_sheet_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* sheet = static_cast<Sheet*>(data);
    if (sheet->answered) return;
    // Set before anything else can run, so a second response cannot answer again.
    sheet->answered = true;
    const AlertResult result = alertResult(response, sheet->built);
    // Moved to the stack because the completion may bring down the window, and with it the dialog
    // and this Sheet.
    auto completion = std::move(sheet->completion);
    gtk_widget_hide(GTK_WIDGET(dialog));
    // The dialog is still emitting its response signal here, so its destruction waits; the added
    // reference keeps the pointer valid until then.
    destroyWidgetLater(GTK_WIDGET(g_object_ref(dialog)));
    if (completion) completion(result);
}

}  // namespace

AlertResult AlertDialogs::runModal(const Alert& alert, GtkWindow* parent) {
    // Without GTK_DIALOG_DESTROY_WITH_PARENT, a parent destroyed during the nested loop does not
    // take the dialog along, and the code after the loop still needs it.
    AlertDialog built = buildAlertDialog(alert, parent, GTK_DIALOG_MODAL);
    GtkDialog* dialog = GTK_DIALOG(built.dialog);
    modalDialogs_.push_back(dialog);
    // Presented, not only shown: the alert takes the keyboard focus.
    gtk_window_present(GTK_WINDOW(built.dialog));
    // A nested main loop: timers and page callbacks keep running meanwhile.
    const gint response = gtk_dialog_run(dialog);
    // Off the list before the dialog is destroyed, so endModalLoops does not meet a dangling
    // pointer.
    std::erase(modalDialogs_, dialog);
    AlertResult result = alertResult(response, built);
    gtk_widget_destroy(built.dialog);
    return result;
}

void AlertDialogs::beginSheet(const Alert& alert, GtkWindow* parent, std::function<void(AlertResult)> completion) {
    AlertDialog built =
        buildAlertDialog(alert, parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT));
    auto* sheet = new Sheet{built, std::move(completion)};
    // The sheet lives as long as its dialog; a dialog destroyed with its
    // window drops the completion unanswered.
    g_object_set_data_full(G_OBJECT(built.dialog), "qb-sheet", sheet,
                           [](gpointer data) { delete static_cast<Sheet*>(data); });
    g_signal_connect(built.dialog, "response", G_CALLBACK(on_sheet_response), sheet);
    // Returns at once; presenting gives the sheet the keyboard focus.
    gtk_window_present(GTK_WINDOW(built.dialog));
}

void AlertDialogs::endModalLoops() {
    // Iterates over a copy, since runModal erases from the list as its loops end.
    const auto waiting = modalDialogs_;
    for (GtkDialog* dialog : waiting) gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
}

}  // namespace qb::gtk
