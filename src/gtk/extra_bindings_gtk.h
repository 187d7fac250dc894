#pragma once

// The extra bindings of the page commands (app/extra_input) on GTK: the keys
// as accelerator names for the menu's accelerator group, and the pointer's
// back and forward buttons and Ctrl+wheel on one web view. Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/extra_input.h"

namespace qb::gtk {

// Each extra key as GTK names it ("<Alt>Left") with the menu action it runs.
std::vector<std::pair<std::string, MenuAction>> extraKeyAccelerators();
// Whether the window offers the key to the menu before the page.
bool extraKeyBeforePage(const GdkEventKey* event);

// Acts on the view under the pointer, which need not be the key window's:
// each input runs its menu action on that view's page through `perform`
// (false when nothing ran it). The page does not see the back and forward
// buttons, nor a wheel turned with Ctrl.
class PointerBindingsGtk {
public:
    using Perform = std::function<bool(MenuAction action)>;
    PointerBindingsGtk(GtkWidget* widget, Perform perform);
    ~PointerBindingsGtk();
    PointerBindingsGtk(const PointerBindingsGtk&) = delete;
    PointerBindingsGtk& operator=(const PointerBindingsGtk&) = delete;

private:
    static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean on_scroll(GtkWidget*, GdkEventScroll*, gpointer);

    bool buttonPressed(const GdkEventButton* event);
    bool scrolled(const GdkEventScroll* event);
    bool perform(ExtraInput input, GdkModifierType state, int times = 1);

    GtkWidget* widget_;
    Perform perform_;
    WheelNotches notches_;
};

}  // namespace qb::gtk
