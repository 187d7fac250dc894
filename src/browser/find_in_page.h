#pragma once

// The find bar's count and position among the matches. Pure.

#include <string>

namespace qb {

// The most matches the engine is asked to count; more show as this many.
inline constexpr unsigned kMaxFindMatches = 1000;

// `current` counts from 1; 0 while nothing is selected or nothing matched.
struct FindPosition {
    unsigned current = 0;
    unsigned total = 0;
    bool operator==(const FindPosition&) const = default;
};

// A new search of a text with `total` matches: the engine selects the first.
FindPosition firstMatch(unsigned total);
// The next or previous match, wrapping around at either end.
FindPosition stepped(FindPosition position, bool forward);

// What the bar says: "3개 중 1번째", "일치하는 항목 없음", or nothing for an empty search.
std::string findStatusText(FindPosition position, bool searched);

}  // namespace qb
