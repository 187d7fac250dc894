#include "gtk/engine_environment.h"

#include <cstdlib>

namespace qb::gtk {

namespace {

constexpr const char* kDisableCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";

// Set by us, not by the user: only then is it ours to keep from launched programs.
bool setDisableCompositing = false;

}  // namespace

void prepareEngineEnvironment(HardwareAcceleration acceleration) {
    if (acceleration != HardwareAcceleration::never || std::getenv(kDisableCompositing)) return;
    setDisableCompositing = setenv(kDisableCompositing, "1", 0) == 0;
}

GAppLaunchContext* newAppLaunchContext(GdkDisplay* display) {
    GAppLaunchContext* context =
        display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : g_app_launch_context_new();
    if (setDisableCompositing) g_app_launch_context_unsetenv(context, kDisableCompositing);
    return context;
}

}  // namespace qb::gtk
