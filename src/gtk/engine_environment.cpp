/*
 * Sets environment variables that steer the engine's rendering, and keeps the ones set here from
 * programs launched later.
 */
#include "gtk/engine_environment.h"

#include <cstdlib>

namespace qb::gtk {

namespace {

constexpr const char* kDisableCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";
constexpr const char* kCpuRendering = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Set by us, not by the user: only then is it ours to keep from launched programs.
bool setDisableCompositing = false;
bool setCpuRendering = false;

}  // namespace

// A variable the user has already set is left alone, whatever its value, and its flag stays false,
// so launched programs still inherit it.
void prepareEngineEnvironment(HardwareAcceleration acceleration, bool paintOnCpu) {
    if (acceleration == HardwareAcceleration::never && !std::getenv(kDisableCompositing))
        setDisableCompositing = setenv(kDisableCompositing, "1", 0) == 0;
    if (paintOnCpu && !std::getenv(kCpuRendering)) setCpuRendering = setenv(kCpuRendering, "1", 0) == 0;
}

// The caller owns the returned context. Unsetting changes only what the launched program gets;
// this process keeps its variables.
GAppLaunchContext* newAppLaunchContext(GdkDisplay* display) {
    GAppLaunchContext* context =
        display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : g_app_launch_context_new();
    if (setDisableCompositing) g_app_launch_context_unsetenv(context, kDisableCompositing);
    if (setCpuRendering) g_app_launch_context_unsetenv(context, kCpuRendering);
    return context;
}

}  // namespace qb::gtk
