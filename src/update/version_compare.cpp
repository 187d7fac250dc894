#include "update/version_compare.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace qb {

namespace {

// A piece is a number only as an optional single sign and one or more ASCII
// digits that fit in 64 signed bits; anything else is worth 0.
std::int64_t pieceValue(std::string_view piece) {
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty()) return 0;
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) return 0;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // -2^63 has no positive counterpart, so negate in unsigned arithmetic.
    return static_cast<std::int64_t>(~magnitude + 1);
}

std::vector<std::int64_t> versionParts(std::string_view version) {
    std::vector<std::int64_t> parts;
    while (true) {
        const std::size_t dot = version.find('.');
        const std::string_view piece = version.substr(0, dot);
        if (!piece.empty()) parts.push_back(pieceValue(piece));
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return parts;
}

}  // namespace

bool isNewer(std::string_view a, std::string_view than) {
    const std::vector<std::int64_t> mine = versionParts(a);
    const std::vector<std::int64_t> theirs = versionParts(than);
    const std::size_t n = std::max(mine.size(), theirs.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t x = i < mine.size() ? mine[i] : 0;
        const std::int64_t y = i < theirs.size() ? theirs[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace qb
