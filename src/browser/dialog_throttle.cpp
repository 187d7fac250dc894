/*
 * Tracks one window's dialogs with flags and a counter: dialogEnded marks the next dialog as
 * following closely and issues a token, and closeFollowOver clears that mark only if no later
 * dialog or page change has moved the counter on.
 */
#include "browser/dialog_throttle.h"

namespace qb {

DialogDecision DialogThrottle::dialogRequested() const {
    if (suppressed_) return DialogDecision{true, false};
    return DialogDecision{false, recentlyEnded_};
}

bool DialogThrottle::printRequested(std::uint64_t userAction) {
    if (suppressed_) return false;
    // After action 5 has printed, another request with 5 is not fresh and is refused; 6 passes.
    const bool freshAction = userAction != 0 && userAction > lastPrintAction_;
    if (!freshAction && printed_) return false;
    if (freshAction) lastPrintAction_ = userAction;
    printed_ = true;
    return true;
}

std::uint64_t DialogThrottle::dialogEnded(bool suppress) {
    if (suppress) suppressed_ = true;
    recentlyEnded_ = true;
    return ++lastToken_;
}

void DialogThrottle::closeFollowOver(std::uint64_t token) {
    if (token == lastToken_) recentlyEnded_ = false;
}

void DialogThrottle::pageChanged() {
    suppressed_ = false;
    recentlyEnded_ = false;
    // Timers still pending from the old page must not touch the new one.
    ++lastToken_;
}

}  // namespace qb
