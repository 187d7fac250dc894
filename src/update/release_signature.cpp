/*
 * Decodes a release's base64 key and signature into raw bytes and checks their sizes; the
 * signature itself is not verified here. signatureRequirement passes both through decodeOfSize,
 * which relies on the strict decodeBase64, so malformed text and a wrong length both end as an
 * absent value. An empty key turns the requirement off.
 */
#include "update/release_signature.h"

namespace qb {

namespace {

// The result -1 marks a character outside the alphabet, '=' included, since decodeBase64 handles
// padding itself.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::string> decodeOfSize(std::string_view text, std::size_t size) {
    std::optional<std::string> bytes = decodeBase64(text);
    if (!bytes || bytes->size() != size) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    // Empty text passes this test and decodes to an empty string, not to nothing.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            // Padding only at the very end, and at most two of it.
            if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
                values[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;
            values[k] = base64Value(c);
            if (values[k] < 0) return std::nullopt;
        }
        // Four 6-bit values make 24 bits: "TWE=" gives 19, 22, 4 and 0, so the group is 0x4D6100
        // and the bytes are 0x4D 0x61.
        const unsigned group = (static_cast<unsigned>(values[0]) << 18) | (static_cast<unsigned>(values[1]) << 12) |
                               (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
        // Bits under the padding must be zero, so each byte string has one spelling.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) return std::nullopt;
        bytes += static_cast<char>((group >> 16) & 0xFF);
        if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1) bytes += static_cast<char>(group & 0xFF);
    }
    return bytes;
}

SignatureRequirement signatureRequirement(std::string_view publicKeyBase64,
                                          const std::optional<std::string>& signatureBase64) {
    if (publicKeyBase64.empty()) return {};
    // From here on required is true even when the key does not decode, so a malformed key cannot
    // switch the requirement off.
    SignatureRequirement requirement{true, decodeOfSize(publicKeyBase64, 32), std::nullopt};
    if (signatureBase64) requirement.signature = decodeOfSize(*signatureBase64, 64);
    return requirement;
}

}  // namespace qb
