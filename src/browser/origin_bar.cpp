/*
 * Turns a page's address into the origin bar's content, first ruling out addresses that are
 * missing, not http or https, without a host, or the service's own.
 */
#include "browser/origin_bar.h"

#include <string>

#include "browser/site_policy.h"
#include "platform/ascii.h"

namespace qb {

std::optional<OriginBarContent> originBarContent(const std::optional<Url>& url, std::string_view serviceHost) {
    if (!url) return std::nullopt;
    const std::string scheme = asciiLowercased(url->scheme());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    const std::optional<std::string> host = url->host();
    if (!host || host->empty()) return std::nullopt;
    // The list holds the service host alone, without the providers, so a provider's page still
    // shows its host.
    if (isOwnSite(*url, {std::string(serviceHost)})) return std::nullopt;
    const bool secure = scheme == "https";
    // IP version 6 literals come without brackets; shown alone, they need them.
    const std::string shown = host->find(':') != std::string::npos ? "[" + *host + "]" : *host;
    return OriginBarContent{asciiLowercased(shown), secure, secure ? "" : std::string(kInsecureOriginWarning)};
}

}  // namespace qb
