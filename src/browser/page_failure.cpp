/*
 * Decides what a window loads after a failure: the crash functions answer from their arguments
 * alone, while OfflineReload remembers the failed address between calls, so offlinePageShown has
 * to come before the commit of the offline page.
 */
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
    // Negative when the action is later than the crash, which then does not count; 4 seconds
    // reloads, 12 does not.
    const double since = facts.crashTime - *facts.lastUserActionTime;
    return since >= 0 && since <= kCrashReloadWindowSeconds;
}

void OfflineReload::offlinePageShown(const std::string& failedURL) {
    // The same address failing again is the same failure: no second reload.
    if (failedURL_ != failedURL) reloaded_ = false;
    failedURL_ = failedURL;
    offlinePageCommitting_ = true;
}

void OfflineReload::committed(const std::string& url) {
    // The flag absorbs one commit at the failed address, the offline page's own; a second one
    // there means the address loaded, and clears the state.
    if (offlinePageCommitting_ && failedURL_ == url) {
        offlinePageCommitting_ = false;
        return;
    }
    failedURL_.reset();
    offlinePageCommitting_ = false;
    reloaded_ = false;
}

bool OfflineReload::networkBecameAvailable() {
    if (!failedURL_ || reloaded_) return false;
    reloaded_ = true;
    return true;
}

}  // namespace qb
