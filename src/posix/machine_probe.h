#pragma once

// Whether the web process sandbox can start, found with a few stats and reads
// (well under a millisecond) before the first web view.

#include "app/rendering_policy.h"

namespace qb::posix {

SandboxProbe probeSandbox();

}  // namespace qb::posix
