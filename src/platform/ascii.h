#pragma once

// Byte-level text helpers for protocol text (hosts, schemes, digests), where
// only ASCII letters change and every other byte passes unchanged.

#include <span>
#include <string>
#include <string_view>

namespace qb {

std::string asciiLowercased(std::string text);

enum class HexCase { lower, upper };
// Two digits per byte, most significant first.
std::string hexEncoded(std::span<const unsigned char> bytes, HexCase letters);

}  // namespace qb
