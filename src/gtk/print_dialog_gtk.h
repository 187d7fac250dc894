#pragma once

// The system's print dialog for a page, from the menu or the page's own
// window.print(). Main thread only.

#include <webkit2/webkit2.h>

namespace qb::gtk {

// Runs the print dialog for the view's page, transient for the view's window,
// and prints what the user chose; returns when the dialog has closed. With
// `operation` (the page's own request) that operation is run. A request while
// a dialog is open is dropped: one dialog at a time.
void runPrintDialog(WebKitWebView* view, WebKitPrintOperation* operation = nullptr);

}  // namespace qb::gtk
