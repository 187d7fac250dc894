#pragma once

// Whether the web views composite with the GPU, and whether the web process
// runs in its sandbox: decided once at start-up from what the machine was
// found to have and the environment.

#include <map>
#include <string>
#include <vector>

namespace qb {

enum class HardwareAcceleration { engineDefault, never, always };

// What was found on the machine before the first web view.
struct RenderingProbe {
    // The kernel driver of each DRM render node (/dev/dri/renderD*), empty where
    // it could not be read.
    std::vector<std::string> renderNodeDrivers;
};

// Whether a render node's kernel driver can run GL in hardware. Drivers known to
// offer a node with no GPU behind it (virtual and USB display devices) cannot;
// an unknown or unread driver is given the benefit of the doubt.
bool isHardwareGLDriver(const std::string& kernelDriver);

// WEBKIT_DISABLE_COMPOSITING_MODE, when set at all, leaves the engine to its
// own variable. Then QB_HARDWARE_ACCELERATION: "always" or "never" is taken as
// is, "auto" (and anything else) decides from the machine: never where no
// render node has a hardware GL driver or Mesa's software driver is forced
// (LIBGL_ALWAYS_SOFTWARE true as Mesa reads it, or GALLIUM_DRIVER naming a
// software rasteriser), else the engine's default.
HardwareAcceleration decideHardwareAcceleration(const RenderingProbe& probe,
                                                const std::map<std::string, std::string>& environment);

// What the web process sandbox needs of the machine.
struct SandboxProbe {
    bool hasBubblewrap = false;          // the bubblewrap program is installed
    bool userNamespacesAllowed = false;  // the kernel lets the user create namespaces
};

// True where bubblewrap can start, unless QB_WEB_PROCESS_SANDBOX is 0, false, n, no or off.
bool sandboxesWebProcess(const SandboxProbe& probe, const std::map<std::string, std::string>& environment);

}  // namespace qb
