/*
 * Checks the arithmetic of match positions while searching a page, and the status text made from
 * them.
 */
#include "browser/find_in_page.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

// Positions count from 1, and 0 of 3 means matches exist but none is chosen yet: next then goes to
// 1, previous to 3. With no matches, 0 of 0 stays put.
TEST(FindInPage, StepsWrapAroundAtBothEnds) {
    struct Case {
        FindPosition from;
        bool forward;
        FindPosition to;
    } cases[] = {
        {{1, 3}, true, {2, 3}}, {{3, 3}, true, {1, 3}},  {{1, 3}, false, {3, 3}}, {{2, 3}, false, {1, 3}},
        {{1, 1}, true, {1, 1}}, {{1, 1}, false, {1, 1}}, {{0, 3}, true, {1, 3}},  {{0, 3}, false, {3, 3}},
        {{0, 0}, true, {0, 0}}, {{0, 0}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.current << "/" << c.from.total << (c.forward ? " next" : " prev"));
        EXPECT_EQ(stepped(c.from, c.forward), c.to);
    }
    EXPECT_EQ(firstMatch(3), (FindPosition{1, 3}));
    EXPECT_EQ(firstMatch(0), (FindPosition{0, 0}));
}

TEST(FindInPage, StatusTexts) {
    struct Case {
        FindPosition position;
        bool searched;
        const char* text;
    } cases[] = {
        {{0, 0}, false, ""},
        {{0, 0}, true, "일치하는 항목 없음"},
        {{1, 3}, true, "3개 중 1번째"},
        {{3, 3}, true, "3개 중 3번째"},
        {{0, 3}, true, "3개"},
        {{2, kMaxFindMatches}, true, "1000개 이상 중 2번째"},
    };
    // The searched flag tells "nothing found" from "not searched yet", which gives an empty text.
    // At kMaxFindMatches the total reads as a lower bound, "1000 or more".
    for (const Case& c : cases) EXPECT_EQ(findStatusText(c.position, c.searched), c.text);
}

}  // namespace
}  // namespace qb
