#include "browser/page_failure.h"

#include "platform/ascii.h"

namespace qb {

namespace {

bool isWebPage(const Url& url) {
    const std::string scheme = asciiLowercased(url.scheme());
    return scheme == "http" || scheme == "https";
}

}  // namespace

std::optional<Url> crashReloadTarget(const std::optional<Url>& shown, const Url& start, bool isPopup) {
    if (shown && isWebPage(*shown)) return shown;
    if (isPopup) return std::nullopt;
    return start;
}

bool reloadsAfterCrash(const CrashFacts& facts) {
    if (facts.reloadedAfterCrashBefore || !facts.shownPageReloadable || !facts.lastUserActionTime) return false;
    const double since = facts.crashTime - *facts.lastUserActionTime;
    return since >= 0 && since <= kCrashReloadWindowSeconds;
}

}  // namespace qb
