#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/rendering_policy.h"

namespace qb {
namespace {

using Environment = std::map<std::string, std::string>;

TEST(RenderingPolicy, HardwareAccelerationFromMachineAndEnvironment) {
    using enum HardwareAcceleration;
    struct Case {
        const char* name;
        bool hasRenderNode;
        Environment environment;
        HardwareAcceleration expected;
    };
    const Case cases[] = {
        {"GPU", true, {}, engineDefault},
        {"no render node", false, {}, never},
        {"software driver forced", true, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, never},
        {"software driver forced, Mesa's words", true, {{"LIBGL_ALWAYS_SOFTWARE", "Yes"}}, never},
        {"software driver not forced", true, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, engineDefault},
        {"software driver, a value Mesa ignores", true, {{"LIBGL_ALWAYS_SOFTWARE", ""}}, engineDefault},
        {"engine's variable wins over no GPU", false, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, engineDefault},
        {"engine's variable wins over the user's",
         true,
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}, {"QB_HARDWARE_ACCELERATION", "always"}},
         engineDefault},
        {"user: always without GPU", false, {{"QB_HARDWARE_ACCELERATION", "always"}}, always},
        {"user: always over a forced software driver",
         true,
         {{"QB_HARDWARE_ACCELERATION", "ALWAYS"}, {"LIBGL_ALWAYS_SOFTWARE", "true"}},
         always},
        {"user: never with a GPU", true, {{"QB_HARDWARE_ACCELERATION", "never"}}, never},
        {"user: auto with a GPU", true, {{"QB_HARDWARE_ACCELERATION", "auto"}}, engineDefault},
        {"user: auto without GPU", false, {{"QB_HARDWARE_ACCELERATION", "auto"}}, never},
        {"user: unknown word decides as auto", false, {{"QB_HARDWARE_ACCELERATION", "fast"}}, never},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideHardwareAcceleration({.hasRenderNode = c.hasRenderNode}, c.environment), c.expected);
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
