#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/url/url.hpp>

namespace qb {

// A parsed URL reference (RFC 3986). Absolute URLs and relative references
// both parse; the empty string does not. Immutable once parsed.
class Url {
public:
    // Parses the text unchanged (no trimming, no case change) or yields nothing.
    static std::optional<Url> parse(std::string_view text);
    // For addresses reported by the web engine, which leaves some characters
    // raw that RFC 3986 does not allow (spaces, non-ASCII, "|", "^", a bare
    // "%", a second "#"): those are percent-encoded first, so that a real
    // address is never mistaken for no address.
    static std::optional<Url> parseEncodingInvalidCharacters(std::string_view text);
    // "file://" and the absolute path, every byte outside RFC 3986 path characters percent-encoded;
    // nothing for a relative path.
    static std::optional<Url> fromFilePath(std::string_view path);

    // The scheme as written, or an empty string when there is none.
    std::string scheme() const;
    // The host as the parser reports it, without port or user information;
    // nothing when the reference has no authority or an empty host.
    std::optional<std::string> host() const;
    // The port as written, or nothing when the reference writes none.
    std::optional<std::string> port() const;
    // The full text, port, query and fragment included.
    const std::string& absoluteString() const { return text_; }
    // The percent-decoded path.
    std::string path() const;

    bool operator==(const Url& other) const { return text_ == other.text_; }

private:
    explicit Url(boost::urls::url parsed);
    boost::urls::url parsed_;
    std::string text_;
};

}  // namespace qb
