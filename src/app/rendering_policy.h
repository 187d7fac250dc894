#pragma once

// Whether the web views composite with the GPU, and whether the web process
// runs in its sandbox: decided once at start-up from what the machine was
// found to have and the environment.

#include <map>
#include <string>

namespace qb {

enum class HardwareAcceleration { engineDefault, never, always };

// WEBKIT_DISABLE_COMPOSITING_MODE, when set at all, leaves the engine to its
// own variable. Then QB_HARDWARE_ACCELERATION: "always" or "never" is taken as
// is; "auto" (and anything else) keeps the engine's default. The default holds
// with or without a GPU: without compositing the engine on this stack can
// leave the window unpainted (a blank page, typed text or a closed dialog
// not drawn), and a correct screen is worth its memory and start-up time.
HardwareAcceleration decideHardwareAcceleration(const std::map<std::string, std::string>& environment);

// Whether the machine has a GPU the engine could draw with: a DRM render
// node. Without one, GL is Mesa's software renderer.
struct GraphicsProbe {
    bool hasRenderNode = false;
};

// Whether the engine paints page tiles on the CPU (WEBKIT_SKIA_ENABLE_CPU_RENDERING)
// while it still composites: with the engine's default and no render node. There
// the engine would paint through the software GL renderer, which on the first
// launch compiles its shaders: the first page came on screen 0.8 s later and
// took 38 MB more than with CPU painting. "always" leaves the engine its own
// choice; "never" paints on the CPU anyway; a user's own variable stays.
bool paintsOnCpu(HardwareAcceleration acceleration, const GraphicsProbe& probe,
                 const std::map<std::string, std::string>& environment);

// What the web process sandbox needs of the machine.
struct SandboxProbe {
    bool hasBubblewrap = false;          // the bubblewrap program is installed
    bool userNamespacesAllowed = false;  // the kernel lets the user create namespaces
};

// True where bubblewrap can start, unless QB_WEB_PROCESS_SANDBOX is 0, false, n, no or off.
bool sandboxesWebProcess(const SandboxProbe& probe, const std::map<std::string, std::string>& environment);

}  // namespace qb
