#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/rendering_policy.h"

namespace qb {
namespace {

using Environment = std::map<std::string, std::string>;

TEST(RenderingPolicy, HardwareAccelerationFromMachineAndEnvironment) {
    using enum HardwareAcceleration;
    using Drivers = std::vector<std::string>;
    const Drivers gpu{"i915"};
    const Drivers none{};
    struct Case {
        const char* name;
        Drivers drivers;
        Environment environment;
        HardwareAcceleration expected;
    };
    const Case cases[] = {
        {"GPU", gpu, {}, engineDefault},
        {"no render node", none, {}, never},
        {"only a virtual node", {"vgem"}, {}, never},
        {"only USB display nodes", {"evdi", "udl"}, {}, never},
        {"a virtual node beside a GPU", {"vkms", "amdgpu"}, {}, engineDefault},
        {"a node whose driver could not be read", {""}, {}, engineDefault},
        {"software driver forced", gpu, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, never},
        {"software driver forced, Mesa's words", gpu, {{"LIBGL_ALWAYS_SOFTWARE", "Yes"}}, never},
        {"software driver not forced", gpu, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, engineDefault},
        {"software driver, a value Mesa ignores", gpu, {{"LIBGL_ALWAYS_SOFTWARE", ""}}, engineDefault},
        {"software rasteriser named", gpu, {{"GALLIUM_DRIVER", "LLVMpipe"}}, never},
        {"hardware gallium driver named", gpu, {{"GALLIUM_DRIVER", "radeonsi"}}, engineDefault},
        {"engine's variable wins over no GPU", none, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, engineDefault},
        {"engine's variable wins over the user's",
         gpu,
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}, {"QB_HARDWARE_ACCELERATION", "always"}},
         engineDefault},
        {"user: always without GPU", none, {{"QB_HARDWARE_ACCELERATION", "always"}}, always},
        {"user: always over a forced software driver",
         gpu,
         {{"QB_HARDWARE_ACCELERATION", "ALWAYS"}, {"LIBGL_ALWAYS_SOFTWARE", "true"}},
         always},
        {"user: never with a GPU", gpu, {{"QB_HARDWARE_ACCELERATION", "never"}}, never},
        {"user: auto with a GPU", gpu, {{"QB_HARDWARE_ACCELERATION", "auto"}}, engineDefault},
        {"user: auto without GPU", none, {{"QB_HARDWARE_ACCELERATION", "auto"}}, never},
        {"user: unknown word decides as auto", none, {{"QB_HARDWARE_ACCELERATION", "fast"}}, never},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideHardwareAcceleration({.renderNodeDrivers = c.drivers}, c.environment), c.expected);
    }
}

TEST(RenderingPolicy, WebProcessSandbox) {
    struct Case {
        const char* name;
        SandboxProbe probe;
        Environment environment;
        bool expected;
    };
    const Case cases[] = {
        {"bubblewrap can start", {true, true}, {}, true},
        {"no bubblewrap", {false, true}, {}, false},
        {"no user namespaces", {true, false}, {}, false},
        {"turned off", {true, true}, {{"QB_WEB_PROCESS_SANDBOX", "0"}}, false},
        {"turned off, in words", {true, true}, {{"QB_WEB_PROCESS_SANDBOX", "Off"}}, false},
        {"asked for, but cannot start", {false, true}, {{"QB_WEB_PROCESS_SANDBOX", "1"}}, false},
        {"any other value keeps it", {true, true}, {{"QB_WEB_PROCESS_SANDBOX", "1"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sandboxesWebProcess(c.probe, c.environment), c.expected);
    }
}

}  // namespace
}  // namespace qb
