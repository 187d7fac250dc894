/*
 * Builds URLs from text with Boost.URL and reads their parts back out. The lenient and the
 * file-path builders escape what the grammar doesn't allow and then finish in the strict parse, so
 * a text that is still malformed gives nothing. The accessors answer from the parsed form.
 */
#include "platform/url.h"

#include <boost/url/parse.hpp>

namespace qb {

// The parameter has been moved from, so the text comes from the member; parsed_ must be declared
// before text_.
Url::Url(boost::urls::url parsed) : parsed_(std::move(parsed)), text_(parsed_.buffer()) {}

std::optional<Url> Url::parse(std::string_view text) {
    // An empty reference is valid RFC 3986 grammar, but it names no page.
    if (text.empty()) return std::nullopt;
    auto result = boost::urls::parse_uri_reference(text);
    if (!result) return std::nullopt;
    // The parse result only views the caller's text; this copy owns its characters.
    return Url(boost::urls::url(*result));
}

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters RFC 3986 allows anywhere in a reference ("[", "]" and "#" are
// handled by position).
bool isAllowedAnywhere(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~:/?@!$&'()*+,;=").find(c) != std::string_view::npos;
}

void appendEscaped(std::string& out, char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // As a signed char, a byte from 0x80 up would index outside the table; unsigned, 0xC3 gives
    // %C3.
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace

std::optional<Url> Url::parseEncodingInvalidCharacters(std::string_view text) {
    if (auto url = parse(text)) return url;
    // Brackets belong only to an IP literal in the authority.
    std::size_t authorityEnd = 0;
    if (auto scheme = text.find("://"); scheme != std::string_view::npos) {
        authorityEnd = text.find_first_of("/?#", scheme + 3);
        if (authorityEnd == std::string_view::npos) authorityEnd = text.size();
    }
    std::string encoded;
    encoded.reserve(text.size() * 3);
    bool seenFragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A complete escape is kept rather than encoded twice; a stray percent sign falls through,
        // so 100% becomes 100%25.
        if (c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            encoded += c;
        } else if (c == '#' && !seenFragment) {
            seenFragment = true;
            encoded += c;
        } else if ((c == '[' || c == ']') && i < authorityEnd) {
            encoded += c;
        } else if (isAllowedAnywhere(c)) {
            encoded += c;
        } else {
            appendEscaped(encoded, c);
        }
    }
    return parse(encoded);
}

std::optional<Url> Url::fromFilePath(std::string_view path) {
    // A relative path would put its first component where the host goes.
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::string text = "file://";
    text.reserve(text.size() + path.size() * 3);
    for (const char c : path) {
        // A question mark would start a query, so /a?b becomes /a%3Fb. A percent sign is literal
        // in a file name and becomes %25.
        if (isAllowedAnywhere(c) && c != '?') {
            text += c;
        } else {
            appendEscaped(text, c);
        }
    }
    return parse(text);
}

std::string Url::scheme() const { return std::string(parsed_.scheme()); }

std::optional<std::string> Url::host() const {
    if (!parsed_.has_authority()) return std::nullopt;
    // IP literals come without their brackets, like the platform parsers report them.
    std::string host =
        parsed_.host_type() == boost::urls::host_type::ipv6 || parsed_.host_type() == boost::urls::host_type::ipvfuture
            ? std::string(parsed_.host_address())
            : parsed_.host();
    if (host.empty()) return std::nullopt;
    return host;
}

std::optional<std::string> Url::port() const {
    if (!parsed_.has_port() || parsed_.port().empty()) return std::nullopt;
    return std::string(parsed_.port());
}

// Percent-decoded, so an escaped slash looks like a separator here.
std::string Url::path() const { return parsed_.path(); }

}  // namespace qb
