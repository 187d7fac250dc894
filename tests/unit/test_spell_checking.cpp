#include "browser/spell_checking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

TEST(SpellChecking, KoreanFirstThenEnglish) {
    const std::vector<std::string> languages(spellCheckingLanguages().begin(), spellCheckingLanguages().end());
    EXPECT_EQ(languages, (std::vector<std::string>{"ko_KR", "en_US"}));
}

// Only with the Korean dictionary: the English one alone would mark every Korean word.
TEST(SpellChecking, OnlyWithTheKoreanDictionary) {
    struct Case {
        std::vector<std::string> loaded;
        bool checks;
    } cases[] = {
        {{"ko_KR", "en_US"}, true}, {{"ko_KR"}, true}, {{"en_US", "ko_KR"}, true},
        {{"en_US"}, false},         {{}, false},       {{"ko"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spellChecksWith(c.loaded), c.checks) << testing::PrintToString(c.loaded);
    }
}

// A page focusing a field by itself does not read the dictionaries; the
// user's click or key just before the caret arrived does.
TEST(SpellChecking, OnlyWhenTheUserPutTheCaret) {
    struct Case {
        bool editable;
        std::optional<double> lastUserAction;
        double now;
        bool reads;
    } cases[] = {
        {true, std::nullopt, 10.0, false},                           // autofocus, no action yet
        {true, 9.8, 10.0, true},                                     // the click that put the caret
        {true, 10.0, 10.0, true},          {true, 9.0, 10.0, true},  // the edge
        {true, 8.5, 10.0, false},                                    // an older click, then the page's autofocus
        {false, 9.9, 10.0, false},                                   // a click outside any field
        {true, 12.0, 10.0, false},                                   // the clock went back
    };
    for (const Case& c : cases) {
        EXPECT_EQ(userPutCaret(c.editable, c.lastUserAction, c.now), c.reads)
            << c.editable << " " << c.lastUserAction.value_or(-1) << " " << c.now;
    }
}

}  // namespace
}  // namespace qb
