#pragma once

// The dictionaries of the engine's spell checker in text fields: the
// system's hunspell ones, Korean first, then English. Pure.
//
// The engine marks a word only when every dictionary rejects it. The Korean
// dictionary takes any word of plain Latin letters as correct, so English
// misspellings pass; the English dictionary keeps the Korean one from
// marking what it rejects of English, contractions such as don't and I'm.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qb {

std::span<const char* const> spellCheckingLanguages();

// Whether checking is turned on with the dictionaries the engine could load:
// only with the Korean one. The English one alone would mark every Korean
// word.
bool spellChecksWith(const std::vector<std::string>& loadedLanguages);

// The dictionaries are read only once the user edits: the Korean one takes
// most of a second of the main thread and some 50 MB, which a page that
// merely focuses a field does not need. A click or key counts when the
// selection became editable at most this long after it (the caret arrives
// from the web process a moment after the click).
inline constexpr double kSpellCheckingUserSeconds = 1;

// Whether an editable selection is the user's doing: a click or key at most
// kSpellCheckingUserSeconds before `now`, on one monotonic clock.
bool userPutCaret(bool editable, std::optional<double> lastUserActionTime, double now);

// After the user's first edit, the dictionaries are read at the first pause
// in their typing this long, so that reading them does not hold up keys.
inline constexpr unsigned kSpellCheckingTypingPauseMs = 1000;

}  // namespace qb
