#include "app/extra_input.h"

#include <algorithm>
#include <cmath>

namespace qb {

namespace {

constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kCommand = ModifierMask::Command;
constexpr std::uint32_t kCommandShift = ModifierMask::Command | ModifierMask::Shift;
constexpr std::uint32_t kAlt = ModifierMask::Option;

constexpr ExtraBinding kBindings[] = {
    // The menu's own keys for back and forward, here because the app takes
    // them before the page (the engine would scroll with them).
    {ExtraInput::arrowLeft, kAlt, MenuAction::goBack, true},
    {ExtraInput::arrowRight, kAlt, MenuAction::goForward, true},
    // Where the app was designed, back and forward were Ctrl+[ and Ctrl+].
    {ExtraInput::bracketLeft, kCommand, MenuAction::goBack},
    {ExtraInput::bracketRight, kCommand, MenuAction::goForward},
    {ExtraInput::mouseBack, kNone, MenuAction::goBack},
    {ExtraInput::mouseForward, kNone, MenuAction::goForward},
    {ExtraInput::f5, kNone, MenuAction::reload},
    // Where "+" needs Shift and where it has a key of its own.
    {ExtraInput::plus, kCommandShift, MenuAction::zoomIn},
    {ExtraInput::plus, kCommand, MenuAction::zoomIn},
    {ExtraInput::keypadPlus, kCommand, MenuAction::zoomIn},
    {ExtraInput::keypadMinus, kCommand, MenuAction::zoomOut},
    {ExtraInput::keypad0, kCommand, MenuAction::zoomReset},
    {ExtraInput::wheelUp, kCommand, MenuAction::zoomIn},
    {ExtraInput::wheelDown, kCommand, MenuAction::zoomOut},
};

}  // namespace

std::span<const ExtraBinding> extraBindings() { return kBindings; }

std::optional<MenuAction> extraBindingAction(ExtraInput input, std::uint32_t modifierMask) {
    for (const ExtraBinding& binding : kBindings) {
        if (binding.input == input && binding.modifierMask == modifierMask) return binding.action;
    }
    return std::nullopt;
}

bool extraBindingBeforePage(ExtraInput input, std::uint32_t modifierMask) {
    for (const ExtraBinding& binding : kBindings) {
        if (binding.input == input && binding.modifierMask == modifierMask) return binding.beforePage;
    }
    return false;
}

bool pageCannotKeepKeyOf(MenuAction action) {
    return action == MenuAction::terminate || action == MenuAction::performClose ||
           action == MenuAction::toggleFullScreen;
}

int WheelNotches::add(double deltaY) {
    if (!std::isfinite(deltaY)) return 0;
    // A turn against the pending direction starts over.
    if ((deltaY > 0 && pending_ < 0) || (deltaY < 0 && pending_ > 0)) pending_ = 0;
    pending_ += deltaY;
    const double whole = std::trunc(pending_);
    pending_ -= whole;
    return static_cast<int>(std::clamp(whole, -100.0, 100.0));
}

}  // namespace qb
