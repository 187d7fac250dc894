#pragma once

#include <cstddef>

#include "platform/toolkit.h"

namespace qb {

// The Korean menu bar as data: six menus, items in order, targets as kinds
// (no target pointers filled in).
MenuBar mainMenuModel();

// The index of the window menu in the menu bar.
inline constexpr std::size_t kWindowsMenuIndex = 5;

}  // namespace qb
