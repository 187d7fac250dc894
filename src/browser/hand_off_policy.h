#pragma once

// What a window may hand to the system's URL handlers. Pure.

#include <cstdint>
#include <optional>

#include "platform/url.h"

namespace qb {

enum class HandOffKind {
    withoutAsking,  // web pages, mail and telephone links
    afterAsking,    // any other scheme: another program on the user's machine
    never,          // schemes that only mean something inside a browser, and local files
};

// By the URL's scheme, compared without regard to case.
HandOffKind handOffKind(const Url& url);

// How long a click or key lets a page act on it: the browsers' transient
// activation. The engine's own mark of a user gesture does not outlive a
// script's timer of a second.
inline constexpr double kUserActivationSeconds = 5;

// The user action a page's request may spend: the latest one while the
// engine marks the request as the user's, or while that action is at most
// kUserActivationSeconds old; else 0. `latestTime` and `now` are seconds of
// one monotonic clock.
std::uint64_t activeUserAction(std::uint64_t latest, std::optional<double> latestTime, double now, bool engineGesture);

// At most one hand-off per user action (a click or key the page received),
// and none without one.
class HandOffGate {
public:
    // `userAction`: the serial of the user action behind the request, 0 for
    // none. True once per serial; serials only grow.
    bool take(std::uint64_t userAction);

private:
    std::uint64_t lastTaken_ = 0;
};

}  // namespace qb
