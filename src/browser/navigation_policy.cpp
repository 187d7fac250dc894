#include "browser/navigation_policy.h"

#include "browser/site_policy.h"
#include "platform/ascii.h"

namespace qb {

namespace {

// Schemes the engine shows (or runs) itself. Any other names another program:
// loading it would only fail and replace the page with the offline page.
bool loadsInTheView(const std::string& scheme) {
    return scheme.empty() || scheme == "about" || scheme == "data" || scheme == "blob" || scheme == "javascript" ||
           scheme == "file";
}

}  // namespace

NavigationDecision decideNavigation(const std::optional<Url>& url, TargetFrame targetFrame, bool hasParent,
                                    NavigationType navigationType, const std::vector<std::string>& inApp) {
    if (!url) return NavigationDecision::allow;
    const std::string scheme = asciiLowercased(url->scheme());
    // Mail and telephone links leave from any frame and any window, and so do
    // app schemes (a payment page's ispmobile://): the hand-off decides whether
    // to ask, and the page stays.
    if (scheme == "mailto" || scheme == "tel") return NavigationDecision::openExternally;
    if (scheme != "http" && scheme != "https") {
        return loadsInTheView(scheme) ? NavigationDecision::allow : NavigationDecision::openExternally;
    }
    if (targetFrame == TargetFrame::None) return NavigationDecision::allow;
    if (targetFrame == TargetFrame::Sub) return NavigationDecision::allow;
    // Sign-in and payment flows in popups move freely between hosts.
    if (hasParent) return NavigationDecision::allow;
    if (navigationType != NavigationType::LinkActivated) return NavigationDecision::allow;
    if (isOwnSite(*url, inApp)) return NavigationDecision::allow;
    return NavigationDecision::openExternally;
}

}  // namespace qb
