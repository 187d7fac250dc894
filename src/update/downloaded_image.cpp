#include "update/downloaded_image.h"

#include <array>
#include <random>

#include "platform/ascii.h"

namespace qb {

bool isDownloadableURL(const Url& url) {
    const std::string scheme = asciiLowercased(url.scheme());
    return (scheme == "http" || scheme == "https") && url.host() && !url.host()->empty();
}

std::string newUUIDString() {
    // The name only has to be fresh; the system's own random source is enough for that.
    std::array<unsigned char, 16> bytes{};
    std::random_device device;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string text = hexEncoded(bytes, HexCase::upper);
    for (std::size_t dash : {20, 16, 12, 8}) text.insert(dash, 1, '-');
    return text;
}

std::string downloadedFileName(std::string_view version, std::string_view uuid, std::string_view extension) {
    std::string name = "Quillbay-";
    name.reserve(name.size() + version.size() + 1 + uuid.size() + extension.size());
    // The version comes from the network. Once separators (and NUL, which would cut
    // the path short) are gone, the name is a single component that starts with
    // "Quillbay-", so it can never be "." or ".." whatever dots the version holds;
    // dots stay, because ordinary versions are full of them. Control characters go
    // too, so the name prints and types as it reads.
    for (char c : version) {
        const auto byte = static_cast<unsigned char>(c);
        name += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) ? '_' : c;
    }
    name.append("-").append(uuid).append(extension);
    return name;
}

std::optional<std::string> expectedDigest(const std::optional<std::string>& sha256) {
    if (!sha256 || sha256->empty()) return std::nullopt;
    return asciiLowercased(*sha256);
}

bool digestMatches(const std::optional<std::string>& sha256, std::string_view actualHex) {
    const std::optional<std::string> expected = expectedDigest(sha256);
    return expected && *expected == actualHex;
}

}  // namespace qb
