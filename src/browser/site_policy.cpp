#include "browser/site_policy.h"

namespace qb {

namespace {

// Host names are ASCII in practice; other bytes (UTF-8 sequences) pass unchanged.
std::string asciiLowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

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
