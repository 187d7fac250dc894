#pragma once

// Where a transfer of the updater may be sent on by a server's redirect.

#include <string>
#include <string_view>

namespace qb {

// Only to http or https, and a secure transfer never on over plain http, where
// anyone on the way could answer in its place. Schemes compare without case.
bool mayRedirect(std::string_view fromScheme, std::string_view toScheme);

// Every scheme mayRedirect allows from `fromScheme`, comma-separated, as the
// transfer library takes them; empty when there is none.
std::string redirectSchemes(std::string_view fromScheme);

}  // namespace qb
