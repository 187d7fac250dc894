#include "gtk/alert_dialogs.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

#include "gtk/deferred_destroy.h"

namespace qb::gtk {

namespace {

constexpr const char* kDefaultButton = "확인";
constexpr const char* kSheetQueueKey = "qb-sheet-queue";
constexpr int kAccessoryWidth = 260;
constexpr int kAccessoryHeight = 24;

struct AlertDialog {
    GtkWidget* dialog = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* checkbox = nullptr;
    std::size_t buttonCount = 0;
};

// Release notes can run to any length; past this the text scrolls in a box of
// bounded height so that the buttons stay on screen.
constexpr std::size_t kLongTextLines = 12;
constexpr std::size_t kLongTextBytes = 1200;
constexpr int kScrolledTextHeight = 240;
constexpr int kScrolledTextWidthChars = 60;

bool isLongText(const std::string& text) {
    return text.size() > kLongTextBytes ||
           static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= kLongTextLines;
}

// The text as plain text (never markup), wrapped, in a scrolled box.
void addScrolledText(GtkWidget* area, const std::string& text) {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), kScrolledTextWidthChars);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0F);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), kScrolledTextHeight);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_container_add(GTK_CONTAINER(scroller), label);
    gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);
    gtk_widget_show_all(scroller);
}

AlertDialog buildAlertDialog(const Alert& alert, GtkWindow* parent, GtkDialogFlags flags, GtkAccelGroup* accelerators) {
    AlertDialog built;
    built.dialog =
        gtk_message_dialog_new(parent, flags, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", alert.messageText.c_str());
    if (isLongText(alert.informativeText)) {
        addScrolledText(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(built.dialog)), alert.informativeText);
    } else if (!alert.informativeText.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(built.dialog), "%s", alert.informativeText.c_str());
    }
    if (accelerators) gtk_window_add_accel_group(GTK_WINDOW(built.dialog), accelerators);

    std::vector<std::string> buttons = alert.buttons;
    if (buttons.empty()) buttons.emplace_back(kDefaultButton);
    built.buttonCount = buttons.size();
    // Added last to first: GTK lays buttons out left to right, and the
    // affirmative first button goes on the right.
    for (std::size_t i = buttons.size(); i-- > 0;)
        gtk_dialog_add_button(GTK_DIALOG(built.dialog), buttons[i].c_str(),
                              static_cast<gint>(kAlertFirstButtonReturn + static_cast<long>(i)));
    // Return answers the default button, the first unless the alert names another.
    const std::size_t defaultIndex =
        alert.defaultButton && *alert.defaultButton < buttons.size() ? *alert.defaultButton : 0;
    const gint defaultResponse = static_cast<gint>(kAlertFirstButtonReturn + static_cast<long>(defaultIndex));
    gtk_dialog_set_default_response(GTK_DIALOG(built.dialog), defaultResponse);

    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(built.dialog));
    if (alert.accessoryTextField) {
        built.entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(built.entry), alert.accessoryTextField->c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(built.entry), TRUE);
        // Focus lands here first: a screen reader says what is asked for.
        atk_object_set_name(gtk_widget_get_accessible(built.entry), alert.messageText.c_str());
        gtk_widget_set_size_request(built.entry, kAccessoryWidth, kAccessoryHeight);
        gtk_widget_set_halign(built.entry, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(area), built.entry, FALSE, FALSE, 0);
        gtk_widget_show(built.entry);
    }
    if (alert.suppressionCheckbox) {
        built.checkbox = gtk_check_button_new_with_label(alert.suppressionCheckbox->c_str());
        gtk_widget_set_halign(built.checkbox, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(area), built.checkbox, FALSE, FALSE, 0);
        gtk_widget_show(built.checkbox);
    }
    // Alerts carry no window title of their own (GTK would show the program's).
    gtk_window_set_title(GTK_WINDOW(built.dialog), "");
    // A screen reader names a window by its title; without one it would say nothing.
    atk_object_set_name(gtk_widget_get_accessible(built.dialog), alert.messageText.c_str());
    // Without a parent there is nothing to centre on but the screen.
    gtk_window_set_position(GTK_WINDOW(built.dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    GtkWidget* focus =
        built.entry ? built.entry : gtk_dialog_get_widget_for_response(GTK_DIALOG(built.dialog), defaultResponse);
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
    if (built.entry) result.accessoryText = gtk_entry_get_text(GTK_ENTRY(built.entry));
    if (built.checkbox) result.suppressionChecked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(built.checkbox));
    return result;
}

// The sheets of one window: the one shown and those waiting behind it. Kept
// on the window, so it goes with it and drops the waiting completions.
struct Sheet;

struct SheetQueue {
    struct Waiting {
        SheetId id;
        Alert alert;
        std::function<void(AlertResult)> completion;
    };
    SheetQueue();
    ~SheetQueue();
    SheetQueue(const SheetQueue&) = delete;
    SheetQueue& operator=(const SheetQueue&) = delete;

    GtkWindow* parent = nullptr;
    GtkAccelGroup* accelerators = nullptr;
    bool showing = false;
    bool windowGone = false;
    // The sheet on screen while `showing`.
    Sheet* shown = nullptr;
    std::deque<Waiting> waiting;
};

// Every window's queue, for ending a sheet by its id.
std::vector<SheetQueue*>& sheetQueues() {
    static std::vector<SheetQueue*> queues;
    return queues;
}

SheetQueue::SheetQueue() { sheetQueues().push_back(this); }
SheetQueue::~SheetQueue() { std::erase(sheetQueues(), this); }

struct Sheet {
    SheetId id;
    AlertDialog built;
    std::function<void(AlertResult)> completion;
    SheetQueue* queue = nullptr;
    bool answered = false;
};

void showNextSheet(SheetQueue& queue);

void on_sheet_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* sheet = static_cast<Sheet*>(data);
    if (sheet->answered) return;
    sheet->answered = true;
    const AlertResult result = alertResult(response, sheet->built);
    auto completion = std::move(sheet->completion);
    SheetQueue* queue = sheet->queue;
    if (queue->shown == sheet) queue->shown = nullptr;
    gtk_widget_hide(GTK_WIDGET(dialog));
    destroyWidgetLater(GTK_WIDGET(g_object_ref(dialog)));
    // The page's answer first: it may close the window, and the queue with it.
    g_autoptr(GtkWindow) parent = GTK_WINDOW(g_object_ref(queue->parent));
    if (completion) completion(result);
    if (auto* still = static_cast<SheetQueue*>(g_object_get_data(G_OBJECT(parent), kSheetQueueKey))) {
        still->showing = false;
        showNextSheet(*still);
    }
}

void on_parent_destroy(GtkWidget*, gpointer data) {
    auto* queue = static_cast<SheetQueue*>(data);
    queue->windowGone = true;
    // The shown sheet goes with the window.
    queue->shown = nullptr;
    queue->waiting.clear();
}

void showNextSheet(SheetQueue& queue) {
    if (queue.windowGone || queue.showing || queue.waiting.empty()) return;
    SheetQueue::Waiting next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    queue.showing = true;
    AlertDialog built = buildAlertDialog(next.alert, queue.parent,
                                         static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                         queue.accelerators);
    auto* sheet = new Sheet{next.id, built, std::move(next.completion), &queue};
    queue.shown = sheet;
    // The sheet lives as long as its dialog; a dialog destroyed with its
    // window drops the completion unanswered.
    g_object_set_data_full(G_OBJECT(built.dialog), "qb-sheet", sheet,
                           [](gpointer data) { delete static_cast<Sheet*>(data); });
    g_signal_connect(built.dialog, "response", G_CALLBACK(on_sheet_response), sheet);
    // Returns at once; presenting gives the sheet the keyboard focus.
    gtk_window_present(GTK_WINDOW(built.dialog));
}

}  // namespace

AlertResult AlertDialogs::runModal(const Alert& alert, GtkWindow* parent) {
    AlertDialog built = buildAlertDialog(alert, parent, GTK_DIALOG_MODAL, accelerators_);
    GtkDialog* dialog = GTK_DIALOG(built.dialog);
    modalDialogs_.push_back(dialog);
    // Presented, not only shown: the alert takes the keyboard focus.
    gtk_window_present(GTK_WINDOW(built.dialog));
    // A nested main loop: timers and page callbacks keep running meanwhile.
    const gint response = gtk_dialog_run(dialog);
    std::erase(modalDialogs_, dialog);
    AlertResult result = alertResult(response, built);
    gtk_widget_destroy(built.dialog);
    return result;
}

SheetId AlertDialogs::beginSheet(const Alert& alert, GtkWindow* parent, std::function<void(AlertResult)> completion) {
    auto* queue = static_cast<SheetQueue*>(g_object_get_data(G_OBJECT(parent), kSheetQueueKey));
    if (!queue) {
        queue = new SheetQueue();
        queue->parent = parent;
        queue->accelerators = accelerators_;
        g_object_set_data_full(G_OBJECT(parent), kSheetQueueKey, queue,
                               [](gpointer data) { delete static_cast<SheetQueue*>(data); });
        g_signal_connect(parent, "destroy", G_CALLBACK(on_parent_destroy), queue);
    }
    const SheetId id = ++lastSheet_;
    queue->waiting.push_back(SheetQueue::Waiting{id, alert, std::move(completion)});
    showNextSheet(*queue);
    return id;
}

void AlertDialogs::endSheet(SheetId sheet) {
    for (SheetQueue* queue : sheetQueues()) {
        if (queue->shown && queue->shown->id == sheet) {
            queue->shown->completion = nullptr;
            gtk_dialog_response(GTK_DIALOG(queue->shown->built.dialog), GTK_RESPONSE_DELETE_EVENT);
            return;
        }
        const auto erased = std::erase_if(queue->waiting, [sheet](const auto& waiting) { return waiting.id == sheet; });
        if (erased) return;
    }
}

void AlertDialogs::endModalLoops() {
    const auto waiting = modalDialogs_;
    for (GtkDialog* dialog : waiting) gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
}

}  // namespace qb::gtk
