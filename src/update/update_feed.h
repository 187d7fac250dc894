#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "update/update_target.h"

namespace qb {

// One downloadable file of a release.
struct Asset {
    std::string url;                                      // "url", held as text
    std::optional<std::string> sha256;                    // "sha256", hexadecimal text
    std::optional<std::string> signature = std::nullopt;  // "signature", base64 of an Ed25519 signature of the file
    bool operator==(const Asset&) const = default;
};

// One release as the feed describes it. `linux` is this build's own asset,
// decoded by exactly the rules of `mac` and `windows`.
struct UpdateFeed {
    std::string version;
    std::optional<std::string> notes;
    std::optional<Asset> mac;
    std::optional<Asset> windows;
    std::optional<Asset> linux;
    bool operator==(const UpdateFeed&) const = default;
};

// Deeper nesting than any feed needs is refused before it is parsed.
inline constexpr int kMaxFeedNesting = 16;

// Decodes a feed document; nothing when it is unreadable in any way.
std::optional<UpdateFeed> decodeUpdateFeed(std::string_view body);

// The asset the target installs: the member named by its asset key.
const std::optional<Asset>& targetAsset(const UpdateFeed& feed, const UpdateTarget& target);

}  // namespace qb
