#include "browser/spell_checking.h"

#include <algorithm>

namespace qb {

namespace {
constexpr const char* kKorean = "ko_KR";
constexpr const char* kLanguages[] = {kKorean, "en_US"};
}  // namespace

std::span<const char* const> spellCheckingLanguages() { return kLanguages; }

bool spellChecksWith(const std::vector<std::string>& loadedLanguages) {
    return std::find(loadedLanguages.begin(), loadedLanguages.end(), kKorean) != loadedLanguages.end();
}

bool userPutCaret(bool editable, std::optional<double> lastUserActionTime, double now) {
    if (!editable || !lastUserActionTime) return false;
    // A clock that went back is no proof of a recent action.
    return now >= *lastUserActionTime && now - *lastUserActionTime <= kSpellCheckingUserSeconds;
}

}  // namespace qb
