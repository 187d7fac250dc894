#pragma once

// What full screen tells the user on the way in: how to leave it. The menu
// bar and the origin bar go, so the hint is the one way out shown.

#include <string_view>

namespace qb {

enum class FullScreenKind {
    window,       // the window's own (F11, the menu)
    pageElement,  // a page's element or video; Escape leaves it too
};

std::string_view fullScreenHint(FullScreenKind kind);
inline constexpr double kFullScreenHintSeconds = 3;

}  // namespace qb
