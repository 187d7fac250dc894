/*
 * Turns the environment and the probe results into start-up choices. Both are passed in, so
 * nothing here reads the process environment or the machine itself, and equal input gives equal
 * answers.
 */
#include "app/rendering_policy.h"

#include "platform/ascii.h"

namespace qb {

namespace {

// Null means not set; a variable set to empty text is still found. The pointer leads into the map
// and is good only as long as the map is.
const std::string* variable(const std::map<std::string, std::string>& environment, const char* name) {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : &found->second;
}

bool isFalse(const std::string& value) {
    const std::string text = asciiLowercased(value);
    return text == "0" || text == "false" || text == "n" || text == "no" || text == "off";
}

}  // namespace

HardwareAcceleration decideHardwareAcceleration(const std::map<std::string, std::string>& environment) {
    // Only presence counts here, so even a value of "0" ends the decision before
    // QB_HARDWARE_ACCELERATION is read.
    if (variable(environment, "WEBKIT_DISABLE_COMPOSITING_MODE")) return HardwareAcceleration::engineDefault;
    if (const std::string* forced = variable(environment, "QB_HARDWARE_ACCELERATION")) {
        const std::string choice = asciiLowercased(*forced);
        if (choice == "always") return HardwareAcceleration::always;
        if (choice == "never") return HardwareAcceleration::never;
    }
    return HardwareAcceleration::engineDefault;
}

bool paintsOnCpu(HardwareAcceleration acceleration, const GraphicsProbe& probe,
                 const std::map<std::string, std::string>& environment) {
    if (variable(environment, "WEBKIT_SKIA_ENABLE_CPU_RENDERING")) return false;
    return acceleration == HardwareAcceleration::engineDefault && !probe.hasRenderNode;
}

bool sandboxesWebProcess(const SandboxProbe& probe, const std::map<std::string, std::string>& environment) {
    // Only a false word has an effect: "1" cannot turn the sandbox on where a probe came out
    // negative.
    if (const std::string* choice = variable(environment, "QB_WEB_PROCESS_SANDBOX"); choice && isFalse(*choice)) {
        return false;
    }
    // Turned on where bubblewrap cannot start, the engine has no web process and every page stays blank.
    return probe.hasBubblewrap && probe.userNamespacesAllowed;
}

}  // namespace qb
