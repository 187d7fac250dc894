#pragma once

// What the machine offers the web engine, found with a few stats and reads
// (well under a millisecond) before the first web view.

#include "app/rendering_policy.h"

namespace qb::posix {

RenderingProbe probeRendering();
SandboxProbe probeSandbox();

}  // namespace qb::posix
