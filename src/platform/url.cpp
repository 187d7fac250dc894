#include "platform/url.h"

#include <boost/url/parse.hpp>

namespace qb {

Url::Url(boost::urls::url parsed) : parsed_(std::move(parsed)), text_(parsed_.buffer()) {}

std::optional<Url> Url::parse(std::string_view text) {
    // An empty reference is valid RFC 3986 grammar, but it names no page.
    if (text.empty()) return std::nullopt;
    auto result = boost::urls::parse_uri_reference(text);
    if (!result) return std::nullopt;
    return Url(boost::urls::url(*result));
}

std::string Url::scheme() const { return std::string(parsed_.scheme()); }

std::optional<std::string> Url::host() const {
    if (!parsed_.has_authority()) return std::nullopt;
    // IP literals come without their brackets, like the platform parsers report them.
    std::string host = parsed_.host_type() == boost::urls::host_type::ipv6 ||
                               parsed_.host_type() == boost::urls::host_type::ipvfuture
                           ? std::string(parsed_.host_address())
                           : parsed_.host();
    if (host.empty()) return std::nullopt;
    return host;
}

std::string Url::path() const { return parsed_.path(); }

}  // namespace qb
