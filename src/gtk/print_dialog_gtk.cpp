#include "gtk/print_dialog_gtk.h"

#include <utility>

#include "gtk/gobject_ptr.h"

namespace qb::gtk {

namespace {

// The one run at a time. The dialog runs a nested main loop, in which the
// menu or the page could ask again.
struct PrintRun {
    bool running = false;
    bool quitting = false;
    gulong showHook = 0;
    // Weak pointers: each goes null with its object.
    GtkWindow* parent = nullptr;
    GtkWidget* dialog = nullptr;
    GtkWidget* content = nullptr;
    // Where the window's keys went; an insensitive widget loses the focus.
    GtkWidget* focus = nullptr;
};
PrintRun run;

void watch(GtkWindow*& field, GtkWindow* window) {
    field = window;
    if (window) g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&field));
}

void watch(GtkWidget*& field, GtkWidget* widget) {
    field = widget;
    if (widget) g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&field));
}

template <typename T>
void unwatch(T*& field) {
    if (field) g_object_remove_weak_pointer(G_OBJECT(field), reinterpret_cast<gpointer*>(&field));
    field = nullptr;
}

guint showSignal() { return g_signal_lookup("show", GTK_TYPE_WIDGET); }

// The engine builds and runs its dialog itself; it is taken as it shows, before its grab.
void adopt(GtkWindow* dialog) {
    watch(run.dialog, GTK_WIDGET(dialog));
    // A group of its own: its grab holds only itself, and the close button of
    // the window it belongs to still reaches the app.
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, dialog);
    g_object_unref(group);
    if (!run.parent) return;
    // The menu's keys, as in every alert: the quit item always can.
    for (GSList* item = gtk_accel_groups_from_object(G_OBJECT(run.parent)); item; item = item->next)
        gtk_window_add_accel_group(dialog, GTK_ACCEL_GROUP(item->data));
    // The window's menus and page wait for the dialog, as under any modal one.
    if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(run.parent))) {
        watch(run.focus, gtk_window_get_focus(run.parent));
        watch(run.content, content);
        gtk_widget_set_sensitive(content, FALSE);
    }
}

gboolean on_show(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    if (count < 1 || run.dialog) return TRUE;
    const GType printDialog = g_type_from_name("GtkPrintUnixDialog");
    auto* object = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!printDialog || !object || !G_TYPE_CHECK_INSTANCE_TYPE(object, printDialog)) return TRUE;
    adopt(GTK_WINDOW(object));
    // One dialog per run; the hook goes.
    run.showHook = 0;
    return FALSE;
}

}  // namespace

bool runPrintDialog(WebKitWebView* view, WebKitPrintOperation* operation) {
    if (run.running || run.quitting) return false;
    auto ownView = GObjectPtr<WebKitWebView>::retain(view);
    auto ownOperation = operation ? GObjectPtr<WebKitPrintOperation>::retain(operation)
                                  : GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view));
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    run.running = true;
    watch(run.parent, parent);
    run.showHook = g_signal_add_emission_hook(showSignal(), 0, on_show, nullptr, nullptr);
    webkit_print_operation_run_dialog(ownOperation.get(), parent);
    if (run.showHook) g_signal_remove_emission_hook(showSignal(), std::exchange(run.showHook, 0));
    if (run.content) gtk_widget_set_sensitive(run.content, TRUE);
    if (run.parent && run.focus) gtk_window_set_focus(run.parent, run.focus);
    unwatch(run.focus);
    unwatch(run.content);
    unwatch(run.dialog);
    unwatch(run.parent);
    run.running = false;
    return true;
}

void cancelPrintDialog(GtkWindow* parent) {
    if (!run.dialog || (parent && parent != run.parent)) return;
    gtk_dialog_response(GTK_DIALOG(run.dialog), GTK_RESPONSE_CANCEL);
}

void endPrintDialogs() {
    run.quitting = true;
    cancelPrintDialog();
}

}  // namespace qb::gtk
