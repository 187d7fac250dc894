#pragma once

// Alerts as GtkMessageDialogs: application-modal ones that block in a nested
// main loop, and sheets attached to one window that answer through a
// completion. Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "platform/types.h"

namespace qb::gtk {

class AlertDialogs {
public:
    AlertDialogs() = default;
    AlertDialogs(const AlertDialogs&) = delete;
    AlertDialogs& operator=(const AlertDialogs&) = delete;

    // Centred on `parent` when there is one. Escape, or closing the dialog,
    // answers the last button when there are two or more (the cancelling one
    // by convention), else 0: never the first.
    AlertResult runModal(const Alert& alert, GtkWindow* parent);
    // Returns at once; the completion runs once, unless the window goes first.
    void beginSheet(const Alert& alert, GtkWindow* parent, std::function<void(AlertResult)> completion);
    // Ends every runModal still waiting, as if closed, so a quit is not held back.
    void endModalLoops();

private:
    // Dialogs of runModal calls still waiting, innermost last.
    std::vector<GtkDialog*> modalDialogs_;
};

}  // namespace qb::gtk
