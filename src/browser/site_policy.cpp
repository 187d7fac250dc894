#include "browser/site_policy.h"

#include "platform/ascii.h"

namespace qb {

bool isOwnSite(const Url& url, const std::vector<std::string>& inApp) {
    std::optional<std::string> host = url.host();
    if (!host) return false;
    const std::string lowered = asciiLowercased(std::move(*host));
    for (const std::string& entry : inApp) {
        if (lowered == entry) return true;
        // A dot right before the entry: sub-domains match, look-alikes do not.
        if (lowered.ends_with("." + entry)) return true;
    }
    return false;
}

}  // namespace qb
