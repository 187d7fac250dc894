#pragma once

// The system's print dialog for a page, from the menu or the page's own
// window.print(). Main thread only.
//
// The engine runs the dialog in a nested main loop, modal. It never holds
// the app: the menu's keys work in it (the quit item's among them), it grabs
// only itself, so that its window's close button still reaches the app while
// the window's content waits, and a quit cancels it.

#include <webkit2/webkit2.h>

namespace qb::gtk {

// Runs the print dialog for the view's page, transient for the view's window,
// and prints what the user chose; returns when the dialog has closed. With
// `operation` (the page's own request) that operation is run. False when
// nothing was shown: a dialog is open already (one at a time), or the app is
// quitting.
bool runPrintDialog(WebKitWebView* view, WebKitPrintOperation* operation = nullptr);

// Cancels the open print dialog when it belongs to `parent` (any window when
// null): its run returns and nothing prints.
void cancelPrintDialog(GtkWindow* parent = nullptr);

// The app is quitting: the open dialog is cancelled and no other opens.
void endPrintDialogs();

}  // namespace qb::gtk
