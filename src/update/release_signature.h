#pragma once

// The rule for signed releases: when this build names a public key, only an
// image carrying a valid Ed25519 signature under it is installed.

#include <optional>
#include <string>
#include <string_view>

namespace qb {

// Standard base64 with padding (RFC 4648 §4), blanks not allowed; nothing for any other text.
std::optional<std::string> decodeBase64(std::string_view text);

struct SignatureRequirement {
    bool required = false;  // false: no key is configured, images are not signed
    // When required: both decoded, or nothing when either is missing or
    // malformed (such an image fails like a bad signature).
    std::optional<std::string> publicKey;  // 32 bytes
    std::optional<std::string> signature;  // 64 bytes
};

SignatureRequirement signatureRequirement(std::string_view publicKeyBase64,
                                          const std::optional<std::string>& signatureBase64);

}  // namespace qb
