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

}  // namespace qb
