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

}  // namespace
}  // namespace qb
