#pragma once

// Alerts as GtkMessageDialogs: modal ones that block in a nested main loop,
// and sheets that answer through a completion. Each is modal to its parent
// window only (windows have groups of their own); a window shows one sheet at
// a time, later ones wait in order. The affirmative first button sits on the
// right. The menu's keys work in every alert, so the quit item always can.
// Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "platform/toolkit.h"

#include "platform/types.h"

namespace qb::gtk {

class AlertDialogs {
public:
    // `accelerators` (the menu's keys) are not owned and must outlive the alerts.
    explicit AlertDialogs(GtkAccelGroup* accelerators) : accelerators_(accelerators) {}
    AlertDialogs(const AlertDialogs&) = delete;
    AlertDialogs& operator=(const AlertDialogs&) = delete;

    // Centred on `parent` when there is one. Escape, or closing the dialog,
    // answers the last button when there are two or more (the cancelling one
    // by convention), else 0: never the first.
    AlertResult runModal(const Alert& alert, GtkWindow* parent);
    // Returns at once; the completion runs once, unless the window goes first
    // or the sheet is ended.
    SheetId beginSheet(const Alert& alert, GtkWindow* parent, std::function<void(AlertResult)> completion);
    // Takes the sheet away unanswered: its completion never runs.
    void endSheet(SheetId sheet);
    // Ends every runModal still waiting, as if closed, so a quit is not held back.
    void endModalLoops();

private:
    GtkAccelGroup* accelerators_;
    SheetId lastSheet_ = 0;
    // Dialogs of runModal calls still waiting, innermost last.
    std::vector<GtkDialog*> modalDialogs_;
};

}  // namespace qb::gtk
