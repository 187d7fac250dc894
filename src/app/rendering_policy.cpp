#include "app/rendering_policy.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/ascii.h"

namespace qb {

namespace {

const std::string* variable(const std::map<std::string, std::string>& environment, const char* name) {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : &found->second;
}

// Mesa's reading of a boolean variable; anything else keeps the default.
bool isTrue(const std::string& value) {
    const std::string text = asciiLowercased(value);
    return text == "1" || text == "true" || text == "y" || text == "yes";
}

bool isFalse(const std::string& value) {
    const std::string text = asciiLowercased(value);
    return text == "0" || text == "false" || text == "n" || text == "no" || text == "off";
}

// Mesa's software rasterisers, by the names GALLIUM_DRIVER takes.
bool isSoftwareRasteriser(const std::string& value) {
    const std::string name = asciiLowercased(value);
    return name == "llvmpipe" || name == "softpipe" || name == "swr";
}

}  // namespace

bool isHardwareGLDriver(const std::string& kernelDriver) {
    // vgem and vkms are virtual, evdi, udl and gm12u320 drive USB displays: each
    // may give a render node that Mesa can only serve in software.
    static constexpr std::array<std::string_view, 5> kWithoutGL = {"vgem", "vkms", "evdi", "udl", "gm12u320"};
    return std::find(kWithoutGL.begin(), kWithoutGL.end(), kernelDriver) == kWithoutGL.end();
}

HardwareAcceleration decideHardwareAcceleration(const RenderingProbe& probe,
                                                const std::map<std::string, std::string>& environment) {
    if (variable(environment, "WEBKIT_DISABLE_COMPOSITING_MODE")) return HardwareAcceleration::engineDefault;
    if (const std::string* forced = variable(environment, "QB_HARDWARE_ACCELERATION")) {
        const std::string choice = asciiLowercased(*forced);
        if (choice == "always") return HardwareAcceleration::always;
        if (choice == "never") return HardwareAcceleration::never;
    }
    // Without a GPU the engine's compositing runs on a software GL driver: slower and heavier than none.
    const bool hasGPU = std::any_of(probe.renderNodeDrivers.begin(), probe.renderNodeDrivers.end(), isHardwareGLDriver);
    const std::string* software = variable(environment, "LIBGL_ALWAYS_SOFTWARE");
    const std::string* gallium = variable(environment, "GALLIUM_DRIVER");
    if (!hasGPU || (software && isTrue(*software)) || (gallium && isSoftwareRasteriser(*gallium))) {
        return HardwareAcceleration::never;
    }
    return HardwareAcceleration::engineDefault;
}

bool sandboxesWebProcess(const SandboxProbe& probe, const std::map<std::string, std::string>& environment) {
    if (const std::string* choice = variable(environment, "QB_WEB_PROCESS_SANDBOX"); choice && isFalse(*choice)) {
        return false;
    }
    // Turned on where bubblewrap cannot start, the engine has no web process and every page stays blank.
    return probe.hasBubblewrap && probe.userNamespacesAllowed;
}

}  // namespace qb
