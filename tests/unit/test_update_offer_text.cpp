/*
 * Checks the wording of the update offer and the limits placed on its variable parts.
 * offerInformativeText is compared as a whole string: a line with both versions, the notes if
 * there are any, and a closing sentence. shownVersion and shownNotes are then fed inputs on either
 * side of their limits, and the same cuts are looked for again in the composed offer and in
 * packageOfferText.
 */
#include <gtest/gtest.h>

#include "update/update_texts.h"

namespace qb {
namespace {

constexpr const char* kSentence = "업데이트하면 앱이 잠깐 닫혔다가 다시 열립니다. 로그인은 그대로 유지됩니다.";

TEST(UpdateOfferText, VersionLineNotesAndSentence) {
    struct Case {
        const char* version;
        std::optional<std::string> notes;
        const char* current;
        std::string text;
    };
    // Absent and empty notes give the same text, with no gap left for them. Blank notes are kept
    // as they are: with "\n" the text has two breaks, the note's own break and two more, hence
    // five in a row.
    const Case cases[] = {
        {"1.4.0", std::nullopt, "1.3.2", std::string("퀼베이 1.4.0 (지금 1.3.2)\n\n") + kSentence},
        {"1.4.0", "", "1.3.2", std::string("퀼베이 1.4.0 (지금 1.3.2)\n\n") + kSentence},
        {"2.0", "버그 수정", "0", std::string("퀼베이 2.0 (지금 0)\n\n버그 수정\n\n") + kSentence},
        {"2.0", "  ", "1", std::string("퀼베이 2.0 (지금 1)\n\n  \n\n") + kSentence},
        {"2.0", "\n", "1", std::string("퀼베이 2.0 (지금 1)\n\n\n\n\n") + kSentence},
        {"2.0", "- a\n- b\n", "1", std::string("퀼베이 2.0 (지금 1)\n\n- a\n- b\n\n\n") + kSentence},
        {"", std::nullopt, "", std::string("퀼베이  (지금 )\n\n") + kSentence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes.value_or("(no notes)"));
        EXPECT_EQ(offerInformativeText(c.version, c.notes, c.current), c.text);
    }
}

TEST(UpdateOfferText, LongVersionsAreCutAtACharacterBoundary) {
    const std::string sixtyFour(64, '9');
    struct Case {
        std::string version;
        std::string shown;
    };
    // The limit counts bytes of the version, and the ellipsis comes on top of it. With 62 digits a
    // three-byte character would end at byte 65, so it is dropped; with 61 it ends at byte 64 and
    // stays.
    const Case cases[] = {
        {"2.0.1", "2.0.1"},
        {sixtyFour, sixtyFour},
        {sixtyFour + "9", sixtyFour + "…"},
        {std::string(10000, '<'), std::string(64, '<') + "…"},
        // "퀼" is three bytes: the one that would straddle byte 64 goes whole.
        {std::string(62, '1') + "퀼퀼", std::string(62, '1') + "…"},
        {std::string(61, '1') + "퀼퀼", std::string(61, '1') + "퀼…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownVersion(c.version), c.shown) << c.version.size();
    }
    EXPECT_TRUE(offerInformativeText(sixtyFour + "99", std::nullopt, "1")
                    .starts_with(std::string("퀼베이 ") + sixtyFour + "… (지금 1)\n\n"));
}

// The notes reach the toolkit cut to a bound, whatever the feed holds.
TEST(UpdateOfferText, LongNotesAreCutBeforeAnyLayout) {
    // Joins without a final break, so lines(3) is "- 1\n- 2\n- 3" and lines(300) holds 299 breaks.
    auto lines = [](std::size_t count, std::string_view lineBreak = "\n") {
        std::string text;
        for (std::size_t n = 1; n <= count; ++n) {
            if (n > 1) text.append(lineBreak);
            text.append("- ").append(std::to_string(n));
        }
        return text;
    };
    std::string korean;  // "한" is three bytes: 5,462 of them are 16,386 bytes
    for (int n = 0; n < 5462; ++n) korean += "한";
    struct Case {
        const char* name;
        std::string notes;
        std::string shown;
    };
    const Case cases[] = {
        {"short", "버그 수정", "버그 수정"},
        {"empty", "", ""},
        {"16 KiB exactly", std::string(16384, 'x'), std::string(16384, 'x')},
        {"one byte more", std::string(16385, 'x'), std::string(16384, 'x') + "…"},
        {"1 MiB", std::string(1 << 20, 'x'), std::string(16384, 'x') + "…"},
        {"a character across the bound goes whole", korean, korean.substr(0, 5461 * 3) + "…"},
        {"300 lines", lines(300), lines(300)},
        {"301 lines", lines(301), lines(300) + "…"},
        {"300 lines and a final line break", lines(300) + "\n", lines(300) + "…"},
        {"CR LF is one break", lines(300, "\r\n"), lines(300, "\r\n")},
        {"lone CRs count", lines(301, "\r"), lines(300, "\r") + "…"},
        {"line separators count", lines(301, "\u2028"), lines(300, "\u2028") + "…"},
        {"paragraph separators count", lines(301, "\u2029"), lines(300, "\u2029") + "…"},
        {"the byte bound comes first", std::string(20000, 'x') + lines(400), std::string(16384, 'x') + "…"},
        {"the line bound comes first", std::string(301, '\n') + std::string(20000, 'x'), std::string(299, '\n') + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownNotes(c.notes), c.shown);
    }
    // The offer and the package's text show the cut notes.
    const std::string big(1 << 20, 'x');
    const std::string cut = std::string(16384, 'x') + "…";
    EXPECT_EQ(offerInformativeText("2.0", big, "1"), "퀼베이 2.0 (지금 1)\n\n" + cut + "\n\n" + kSentence);
    EXPECT_NE(packageOfferText("2.0", big, "1").find("\n\n" + cut + "\n\n"), std::string::npos);
    // The cut notes take 16,387 bytes with the ellipsis, which leaves at most 612 for the words
    // around them.
    EXPECT_LT(packageOfferText("2.0", big, "1").size(), 17000u);
}

}  // namespace
}  // namespace qb
