/*
 * Keeps the find bar's arithmetic and wording in plain values: firstMatch gives the starting
 * position, stepped derives the next from the previous one, and findStatusText words it.
 */
#include "browser/find_in_page.h"

namespace qb {

FindPosition firstMatch(unsigned total) { return FindPosition{total > 0 ? 1u : 0u, total}; }

FindPosition stepped(FindPosition position, bool forward) {
    if (position.total == 0) return FindPosition{};
    // With nothing selected, forward enters at match 1 and backward at the last: 0 of 7 becomes 7.
    if (position.current == 0) return FindPosition{forward ? 1u : position.total, position.total};
    if (forward) {
        position.current = position.current >= position.total ? 1 : position.current + 1;
    } else {
        position.current = position.current <= 1 ? position.total : position.current - 1;
    }
    return position;
}

std::string findStatusText(FindPosition position, bool searched) {
    if (!searched) return "";
    if (position.total == 0) return "일치하는 항목 없음";
    std::string text = std::to_string(position.total) + "개";
    // At the cap the total may stand for more matches, hence "1000개 이상".
    if (position.total >= kMaxFindMatches) text += " 이상";
    if (position.current == 0) return text;
    return text + " 중 " + std::to_string(position.current) + "번째";
}

}  // namespace qb
