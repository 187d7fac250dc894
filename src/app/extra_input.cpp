#include "app/extra_input.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit.h"

namespace qb {

namespace {

constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kCommand = ModifierMask::Command;
constexpr std::uint32_t kCommandShift = ModifierMask::Command | ModifierMask::Shift;
constexpr std::uint32_t kAlt = ModifierMask::Option;

constexpr ExtraBinding kBindings[] = {
    {ExtraInput::arrowLeft, kAlt, "goBack", true},
    {ExtraInput::arrowRight, kAlt, "goForward", true},
    {ExtraInput::mouseBack, kNone, "goBack"},
    {ExtraInput::mouseForward, kNone, "goForward"},
    {ExtraInput::f5, kNone, "reload"},
    // Where "+" needs Shift and where it has a key of its own.
    {ExtraInput::plus, kCommandShift, "zoomIn"},
    {ExtraInput::plus, kCommand, "zoomIn"},
    {ExtraInput::keypadPlus, kCommand, "zoomIn"},
    {ExtraInput::keypadMinus, kCommand, "zoomOut"},
    {ExtraInput::keypad0, kCommand, "zoomReset"},
    {ExtraInput::wheelUp, kCommand, "zoomIn"},
    {ExtraInput::wheelDown, kCommand, "zoomOut"},
};

}  // namespace

std::span<const ExtraBinding> extraBindings() { return kBindings; }

std::optional<std::string_view> extraBindingAction(ExtraInput input, std::uint32_t modifierMask) {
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

bool pageCannotKeepKeyOf(std::string_view action) {
    return action == "terminate:" || action == "performClose:" || action == "toggleFullScreen:";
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
