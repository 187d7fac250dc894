/*
 * Translates one table of extra bindings into what GTK needs, by two routes. Bindings on keys
 * become accelerator strings for the menu to register, and a raw key event can be tested against
 * them to see whether it goes ahead of the page. Bindings on the pointer are caught by signal
 * handlers on a single widget, looked up by input and held modifiers, and handed to a callback.
 * Both event routes reduce GDK's modifier state to the table's own mask first.
 */
#include "gtk/extra_bindings_gtk.h"

#include <cstdlib>
#include <utility>

#include "platform/toolkit.h"

namespace qb::gtk {

namespace {

constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

// Keys only; the pointer's inputs have no accelerator.
const char* keyName(ExtraInput input) {
    switch (input) {
    case ExtraInput::arrowLeft: return "Left";
    case ExtraInput::arrowRight: return "Right";
    case ExtraInput::bracketLeft: return "bracketleft";
    case ExtraInput::bracketRight: return "bracketright";
    case ExtraInput::f5: return "F5";
    case ExtraInput::plus: return "plus";
    case ExtraInput::keypadPlus: return "KP_Add";
    case ExtraInput::keypadMinus: return "KP_Subtract";
    case ExtraInput::keypad0: return "KP_0";
    case ExtraInput::mouseBack:
    case ExtraInput::mouseForward:
    case ExtraInput::wheelUp:
    case ExtraInput::wheelDown: break;
    }
    return nullptr;
}

// The default mask drops Caps Lock, Num Lock and held pointer buttons, so Ctrl+Shift with Num Lock
// on still gives exactly Command and Shift.
std::uint32_t modifierMask(GdkModifierType state) {
    const guint held = state & gtk_accelerator_get_default_mod_mask();
    std::uint32_t mask = 0;
    if (held & GDK_CONTROL_MASK) mask |= ModifierMask::Command;
    if (held & GDK_SHIFT_MASK) mask |= ModifierMask::Shift;
    if (held & GDK_MOD1_MASK) mask |= ModifierMask::Option;
    // Any other modifier (Super, Hyper) makes it another key.
    if (held & ~guint(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)) mask |= 0x80000000u;
    return mask;
}

}  // namespace

std::vector<std::pair<std::string, MenuAction>> extraKeyAccelerators() {
    std::vector<std::pair<std::string, MenuAction>> result;
    for (const ExtraBinding& binding : extraBindings()) {
        const char* key = keyName(binding.input);
        if (!key) continue;
        std::string accelerator;
        if (binding.modifierMask & ModifierMask::Command) accelerator += "<Primary>";
        if (binding.modifierMask & ModifierMask::Shift) accelerator += "<Shift>";
        if (binding.modifierMask & ModifierMask::Option) accelerator += "<Alt>";
        accelerator += key;
        result.emplace_back(std::move(accelerator), binding.action);
    }
    return result;
}

bool extraKeyBeforePage(const GdkEventKey* event) {
    for (const ExtraBinding& binding : extraBindings()) {
        const char* key = keyName(binding.input);
        // Shift has already shaped the keyval but also stays in the state. Where "+" is typed with
        // Shift, a binding for plus matches only if its mask includes Shift.
        if (!binding.beforePage || !key || gdk_keyval_from_name(key) != event->keyval) continue;
        if (binding.modifierMask == modifierMask(GdkModifierType(event->state))) return true;
    }
    return false;
}

PointerBindingsGtk::PointerBindingsGtk(GtkWidget* widget, Perform perform)
    : widget_(widget), perform_(std::move(perform)) {
    // Connected handlers run before the widget's own handler for these signals, and returning TRUE
    // ends the emission there.
    g_signal_connect(widget_, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(widget_, "scroll-event", G_CALLBACK(on_scroll), this);
}

// The widget is held without a reference, so it must still exist when this runs.
PointerBindingsGtk::~PointerBindingsGtk() { g_signal_handlers_disconnect_by_data(widget_, this); }

gboolean PointerBindingsGtk::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    return static_cast<PointerBindingsGtk*>(self)->buttonPressed(event);
}

gboolean PointerBindingsGtk::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
    return static_cast<PointerBindingsGtk*>(self)->scrolled(event);
}

bool PointerBindingsGtk::buttonPressed(const GdkEventButton* event) {
    // GDK sends a double-press event on top of the ordinary presses. Two quick back clicks have
    // already run the action twice, so the extra event is swallowed without a third run.
    if (event->type != GDK_BUTTON_PRESS) return event->button == kBackButton || event->button == kForwardButton;
    if (event->button == kBackButton) return perform(ExtraInput::mouseBack, GdkModifierType(event->state));
    if (event->button == kForwardButton) return perform(ExtraInput::mouseForward, GdkModifierType(event->state));
    return false;
}

bool PointerBindingsGtk::scrolled(const GdkEventScroll* event) {
    const GdkModifierType state = GdkModifierType(event->state);
    // The wheelUp binding decides for both directions. Without it the scroll is left to the page,
    // and the reset keeps a part-turned notch from counting towards a later turn.
    if (!extraBindingAction(ExtraInput::wheelUp, modifierMask(state))) {
        notches_.reset();
        return false;
    }
    int notches = 0;
    switch (event->direction) {
    case GDK_SCROLL_UP: notches = -1; break;
    case GDK_SCROLL_DOWN: notches = 1; break;
    case GDK_SCROLL_SMOOTH: notches = notches_.add(event->delta_y); break;
    default: return false;
    }
    if (notches != 0) perform(notches < 0 ? ExtraInput::wheelUp : ExtraInput::wheelDown, state, std::abs(notches));
    // Claimed even when no whole notch has built up, or the page would scroll by the fractions in
    // between.
    return true;
}

// Stops at the first run that fails and then returns false, even if earlier repeats succeeded.
bool PointerBindingsGtk::perform(ExtraInput input, GdkModifierType state, int times) {
    const auto action = extraBindingAction(input, modifierMask(state));
    if (!action) return false;
    for (int i = 0; i < times; ++i) {
        if (!perform_(*action)) return false;
    }
    return true;
}

}  // namespace qb::gtk
