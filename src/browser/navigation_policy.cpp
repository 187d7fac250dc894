#include "browser/navigation_policy.h"

#include "browser/site_policy.h"

namespace qb {

namespace {

std::string lowercasedScheme(const Url& url) {
    std::string scheme = url.scheme();
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return scheme;
}

}  // namespace

NavigationDecision decideNavigation(const std::optional<Url>& url, TargetFrame targetFrame, bool hasParent,
                                    NavigationType navigationType, const std::vector<std::string>& inApp) {
    if (!url) return NavigationDecision::allow;
    const std::string scheme = lowercasedScheme(*url);
    // Mail and telephone links leave from any frame and any window.
    if (scheme == "mailto" || scheme == "tel") return NavigationDecision::openExternally;
    if (scheme != "http" && scheme != "https") return NavigationDecision::allow;
    if (targetFrame == TargetFrame::None) return NavigationDecision::allow;
    if (targetFrame == TargetFrame::Sub) return NavigationDecision::allow;
    // Sign-in and payment flows in popups move freely between hosts.
    if (hasParent) return NavigationDecision::allow;
    if (navigationType != NavigationType::LinkActivated) return NavigationDecision::allow;
    if (isOwnSite(*url, inApp)) return NavigationDecision::allow;
    return NavigationDecision::openExternally;
}

}  // namespace qb
