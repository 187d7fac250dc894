/*
 * Checks three decisions made from an environment map and probe results passed in as plain values,
 * so the cases do not depend on the machine's own variables or hardware.
 * decideHardwareAcceleration yields the kind of mode that paintsOnCpu takes along with a graphics
 * probe. sandboxesWebProcess stands apart and combines a sandbox probe with one variable.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/rendering_policy.h"

namespace qb {
namespace {

using Environment = std::map<std::string, std::string>;

TEST(RenderingPolicy, HardwareAccelerationFromEnvironment) {
    using enum HardwareAcceleration;
    struct Case {
        const char* name;
        Environment environment;
        HardwareAcceleration expected;
    };
    // WEBKIT_DISABLE_COMPOSITING_MODE settles the answer even when set to 0, where it still
    // overrides always. QB_HARDWARE_ACCELERATION is read without regard to case, and an unknown
    // word such as fast gives engineDefault.
    const Case cases[] = {
        {"nothing set: the engine's default, GPU or not", {}, engineDefault},
        {"a forced software GL driver changes nothing", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, engineDefault},
        {"engine's variable leaves it to the engine", {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, engineDefault},
        {"engine's variable wins over the user's",
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}, {"QB_HARDWARE_ACCELERATION", "always"}},
         engineDefault},
        {"user: always", {{"QB_HARDWARE_ACCELERATION", "ALWAYS"}}, always},
        {"user: never", {{"QB_HARDWARE_ACCELERATION", "Never"}}, never},
        {"user: auto", {{"QB_HARDWARE_ACCELERATION", "auto"}}, engineDefault},
        {"user: unknown word decides as auto", {{"QB_HARDWARE_ACCELERATION", "fast"}}, engineDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideHardwareAcceleration(c.environment), c.expected);
    }
}

TEST(RenderingPolicy, PaintsOnCpuWithoutGpu) {
    using enum HardwareAcceleration;
    struct Case {
        const char* name;
        HardwareAcceleration acceleration;
        GraphicsProbe probe;
        Environment environment;
        bool expected;
    };
    // True needs engineDefault, no GPU in the probe and no WEBKIT_SKIA_ENABLE_CPU_RENDERING from
    // the user. The last row differs from the first only in that variable, and it alone turns the
    // answer to false.
    const Case cases[] = {
        {"no render node", engineDefault, {false}, {}, true},
        {"a GPU", engineDefault, {true}, {}, false},
        {"always: the engine's own choice", always, {false}, {}, false},
        {"never: nothing composited to choose for", never, {false}, {}, false},
        {"the user's own variable stays", engineDefault, {false}, {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paintsOnCpu(c.acceleration, c.probe, c.environment), c.expected);
    }
}

TEST(RenderingPolicy, WebProcessSandbox) {
    struct Case {
        const char* name;
        SandboxProbe probe;
        Environment environment;
        bool expected;
    };
    // The probe holds bubblewrap first and user namespaces second, and both must be true. The
    // variable can only turn the sandbox off: 0 or Off does so, while 1 cannot force it on when
    // the probe fails.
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
