#pragma once

#include <string_view>

namespace qb {

// Whether version `a` is newer than `than`, as dotted lists of integers: a
// missing piece counts as 0, a piece that is not a number as 0.
bool isNewer(std::string_view a, std::string_view than);

}  // namespace qb
