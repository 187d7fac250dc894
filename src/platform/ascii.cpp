/*
 * Lowercases and hex-encodes byte by byte, independent of the locale.
 */
#include "platform/ascii.h"

namespace qb {

std::string asciiLowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string hexEncoded(std::span<const unsigned char> bytes, HexCase letters) {
    const char* digits = letters == HexCase::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (unsigned char byte : bytes) {
        // The high four bits come first: 0x2F becomes "2f", or "2F" with HexCase::upper.
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

}  // namespace qb
