/*
 * Decides which schemes a redirect may lead to; redirectSchemes asks mayRedirect about each web
 * scheme, so the list and the rule cannot drift apart.
 */
#include "update/redirect_policy.h"

#include "platform/ascii.h"

namespace qb {

namespace {

constexpr std::string_view kWebSchemes[] = {"http", "https"};

}  // namespace

bool mayRedirect(std::string_view fromScheme, std::string_view toScheme) {
    const std::string from = asciiLowercased(std::string(fromScheme));
    const std::string to = asciiLowercased(std::string(toScheme));
    if (to != "http" && to != "https") return false;
    return from != "https" || to == "https";
}

std::string redirectSchemes(std::string_view fromScheme) {
    std::string schemes;
    for (std::string_view scheme : kWebSchemes) {
        if (!mayRedirect(fromScheme, scheme)) continue;
        if (!schemes.empty()) schemes += ',';
        schemes += scheme;
    }
    // From https, in whatever case, this is "https"; from any other scheme it is "http,https".
    return schemes;
}

}  // namespace qb
