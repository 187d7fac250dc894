#pragma once

// A page that could not be shown: what the crash page's button loads, and
// when a window reloads its page by itself, after its web process ended or
// when the network comes back under the offline page. The pages themselves
// are in browser/builtin_pages.

#include <optional>
#include <string>

#include "platform/url.h"

namespace qb {

// What the crash page's button loads: the page that was shown when it is a web
// page; else the start page in the main window, and nothing in a popup.
std::optional<Url> crashReloadTarget(const std::optional<Url>& shown, const Url& start, bool isPopup);

// What is known when a window's web process ends. Times in seconds of one
// monotonic clock.
struct CrashFacts {
    double crashTime = 0;
    std::optional<double> lastUserActionTime;  // absent: the user did nothing in the view
    bool reloadedAfterCrashBefore = false;     // this page was already reloaded after one
    bool shownPageReloadable = false;          // the page shown was a web page (http or https)
};

// How soon after a click or key a crash still counts as the user's doing.
inline constexpr double kCrashReloadWindowSeconds = 10;

// Reload the shown page at once, rather than show the crash page: once per
// page, when the crash came within seconds of the user's last action (the
// user was busy there and would otherwise lose their place).
bool reloadsAfterCrash(const CrashFacts& facts);

// The offline page stands in for an address that failed to load. When the
// system reports the network back, that address is loaded again, once: a
// load that fails again keeps the offline page until the user acts.
class OfflineReload {
public:
    // The offline page goes up in place of `failedURL`.
    void offlinePageShown(const std::string& failedURL);
    // A document committed at `url`: the offline page itself the first time
    // after it was shown, else another page, and the offline page is gone.
    void committed(const std::string& url);
    // The network came back: true when the address is to be loaded again now.
    bool networkBecameAvailable();

private:
    std::optional<std::string> failedURL_;
    bool offlinePageCommitting_ = false;
    bool reloaded_ = false;
};

}  // namespace qb
