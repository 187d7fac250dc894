#include "gtk/heap_trim.h"

#include <glib.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qb::gtk {

namespace {
// After the deferred destruction of the window's widgets and the engine's
// own clean-up of the view, both of which come from the main loop.
constexpr guint kTrimDelaySeconds = 1;
guint pendingTrim = 0;
}  // namespace

void returnFreedHeapSoon() {
#ifdef __GLIBC__
    if (pendingTrim) return;
    pendingTrim = g_timeout_add_seconds(
        kTrimDelaySeconds,
        [](gpointer) -> gboolean {
            pendingTrim = 0;
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        nullptr);
#endif
}

}  // namespace qb::gtk
