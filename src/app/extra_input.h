#pragma once

// Keys, mouse buttons and the wheel that Linux users expect, bound to page
// commands of the menu beside the menu's own keys. Pure.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/toolkit.h"

namespace qb {

enum class ExtraInput {
    arrowLeft,
    arrowRight,
    bracketLeft,   // "["
    bracketRight,  // "]"
    f5,
    plus,  // the "+" character: Shift and "=" on a US keyboard
    keypadPlus,
    keypadMinus,
    keypad0,
    mouseBack,     // the pointer's back button (X button 8)
    mouseForward,  // the pointer's forward button (X button 9)
    wheelUp,       // away from the user
    wheelDown,
};

struct ExtraBinding {
    ExtraInput input;
    std::uint32_t modifierMask;  // ModifierMask bits; Command is Ctrl on Linux
    MenuAction action;           // a page command of the menu
    // Taken before the page sees it: the engine itself answers arrow keys
    // (by scrolling), so the page would never leave them to the app.
    bool beforePage = false;
};

// Every extra binding, for the backend to install.
std::span<const ExtraBinding> extraBindings();

// The action an input with exactly these modifiers runs, or nothing.
std::optional<MenuAction> extraBindingAction(ExtraInput input, std::uint32_t modifierMask);
// Whether the app takes the input with these modifiers before the page does.
bool extraBindingBeforePage(ExtraInput input, std::uint32_t modifierMask);

// Whether the key of the menu action is one a page sees but cannot keep: the
// app acts on it whatever the page does, as browsers reserve it (quit, close
// the window, full screen). The desktop's menu-bar key stays with the menu
// bar, which takes it before the page.
bool pageCannotKeepKeyOf(MenuAction action);

// Smooth scrolling reports fractions of a wheel notch; a zoom step is taken
// per whole notch, in the direction the fractions add up to.
class WheelNotches {
public:
    // `deltaY` positive: towards the user. Returns the whole notches now due,
    // negative for away from the user.
    int add(double deltaY);
    void reset() { pending_ = 0; }

private:
    double pending_ = 0;
};

}  // namespace qb
