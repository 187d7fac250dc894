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

}  // namespace
}  // namespace qb
