#include "browser/hand_off_policy.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace qb {

namespace {

constexpr std::array<std::string_view, 4> kWithoutAsking = {"http", "https", "mailto", "tel"};
constexpr std::array<std::string_view, 6> kNever = {"javascript", "data", "blob", "about", "view-source", "file"};

}  // namespace

HandOffKind handOffKind(const Url& url) {
    const std::string scheme = asciiLowercased(url.scheme());
    // A reference without a scheme names nothing a program could open.
    if (scheme.empty()) return HandOffKind::never;
    for (std::string_view known : kWithoutAsking) {
        if (scheme == known) return HandOffKind::withoutAsking;
    }
    for (std::string_view known : kNever) {
        if (scheme == known) return HandOffKind::never;
    }
    return HandOffKind::afterAsking;
}

std::uint64_t activeUserAction(std::uint64_t latest, std::optional<double> latestTime, double now, bool engineGesture) {
    if (latest == 0) return 0;
    if (engineGesture) return latest;
    // A clock that went back is no proof of a recent action.
    if (!latestTime || now < *latestTime || now - *latestTime > kUserActivationSeconds) return 0;
    return latest;
}

bool HandOffGate::take(std::uint64_t userAction) {
    if (userAction == 0 || userAction <= lastTaken_) return false;
    lastTaken_ = userAction;
    return true;
}

}  // namespace qb
