#pragma once

// The dictionaries of the engine's spell checker in text fields: the
// system's hunspell ones, Korean first, then English. Pure.
//
// The engine marks a word only when every dictionary rejects it. The Korean
// dictionary takes any word of plain Latin letters as correct, so English
// misspellings pass; the English dictionary keeps the Korean one from
// marking what it rejects of English, contractions such as don't and I'm.

#include <span>
#include <string>
#include <vector>

namespace qb {

std::span<const char* const> spellCheckingLanguages();

// Whether checking is turned on with the dictionaries the engine could load:
// only with the Korean one. The English one alone would mark every Korean
// word.
bool spellChecksWith(const std::vector<std::string>& loadedLanguages);

}  // namespace qb
