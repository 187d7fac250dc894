/*
 * Checks the two limits on notifications from pages: the length of their text and how often they
 * may appear. cutToCharacters counts characters but returns whole UTF-8 sequences, and
 * NotificationRate remembers the times it admitted.
 */
#include "browser/page_notifications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

TEST(PageNotifications, TextIsCutAtACharacterBoundary) {
    const std::string hangul = "알림";             // two characters of three bytes
    const std::string emoji = "\xF0\x9F\x93\xA6";  // one character of four bytes
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"", 3, ""},
        {"abc", 0, ""},
        {hangul + hangul, 3, hangul + "알"},
        {hangul, 2, hangul},
        {"a" + emoji + "b", 2, "a" + emoji},
        {emoji + emoji, 1, emoji},
        // A broken sequence counts its lead byte, and a stray continuation byte stays with what it follows.
        {std::string("a\x80\x80") + "bc", 2, std::string("a\x80\x80") + "b"},
        {"\xC3(x", 2, "\xC3("},
    };
    // The maximum is in characters: four Hangul syllables cut to 3 keep nine bytes.
    for (const Case& c : cases) EXPECT_EQ(cutToCharacters(c.text, c.max), c.expected) << c.text << " / " << c.max;

    const std::string huge(1 << 20, 'x');
    EXPECT_EQ(cutToCharacters(huge, kMaxNotificationTitleCharacters).size(), 256u);
    std::string hangulHuge;
    for (int i = 0; i < 2000; ++i) hangulHuge += "가";
    // The same limit in bytes would cut this text to a third; 1024 syllables take three bytes
    // each.
    EXPECT_EQ(cutToCharacters(hangulHuge, kMaxNotificationBodyCharacters).size(), 1024u * 3);
}

TEST(PageNotifications, AtMostFiveInTenSeconds) {
    struct Case {
        const char* name;
        std::vector<double> times;
        std::vector<bool> admitted;
    } cases[] = {
        {"a burst", {0, 0, 0, 0, 0, 0, 0}, {true, true, true, true, true, false, false}},
        {"spread out", {0, 3, 6, 9, 12, 15, 18}, {true, true, true, true, true, true, true}},
        {"the window slides",
         {0, 1, 2, 3, 4, 5, 9.99, 10, 11, 11.5},
         {true, true, true, true, true, false, false, true, true, false}},
        {"refusals do not count",
         {0, 0, 0, 0, 0, 1, 2, 3, 10},
         {true, true, true, true, true, false, false, false, true}},
    };
    // In the sliding case 0 to 4 fill the window, so 5 and 9.99 are refused. At 10 the entry from
    // 0 is exactly ten seconds old and no longer counts; 11 likewise replaces 1. At 11.5 the
    // entries 2, 3, 4, 10 and 11 fill it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationRate rate;
        std::vector<bool> admitted;
        for (double time : c.times) admitted.push_back(rate.admit(time));
        EXPECT_EQ(admitted, c.admitted);
    }
}

}  // namespace
}  // namespace qb
