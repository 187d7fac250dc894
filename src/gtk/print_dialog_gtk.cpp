#include "gtk/print_dialog_gtk.h"

#include "gtk/gobject_ptr.h"

namespace qb::gtk {

namespace {
// The dialog runs a nested main loop, in which the menu or the page could ask again.
bool dialogOpen = false;
}  // namespace

void runPrintDialog(WebKitWebView* view, WebKitPrintOperation* operation) {
    if (dialogOpen) return;
    auto ownView = GObjectPtr<WebKitWebView>::retain(view);
    auto ownOperation = operation ? GObjectPtr<WebKitPrintOperation>::retain(operation)
                                  : GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view));
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    dialogOpen = true;
    webkit_print_operation_run_dialog(ownOperation.get(), parent);
    dialogOpen = false;
}

}  // namespace qb::gtk
