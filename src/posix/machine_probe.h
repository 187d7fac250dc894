#pragma once

// What the machine has for the engine, found with a few stats and reads (well
// under a millisecond) before the first web view: whether the web process
// sandbox can start, whether there is a GPU.

#include "app/rendering_policy.h"

namespace qb::posix {

SandboxProbe probeSandbox();
GraphicsProbe probeGraphics();

}  // namespace qb::posix
