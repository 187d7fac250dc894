#pragma once

#include <gtk/gtk.h>

namespace qb::gtk {

// Takes over one reference to the widget and destroys it from the main loop,
// never from inside a signal the widget may still be emitting. Wrappers go
// away from inside their own widgets' handlers (a window's close, a page's
// window.close()), so their widgets must outlive that emission.
inline void destroyWidgetLater(GtkWidget* widget) {
    if (!widget) return;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<GtkWidget*>(data);
            if (GtkWidget* parent = gtk_widget_get_parent(w); parent && GTK_IS_CONTAINER(parent))
                gtk_container_remove(GTK_CONTAINER(parent), w);
            gtk_widget_destroy(w);
            return G_SOURCE_REMOVE;
        },
        widget, g_object_unref);
}

}  // namespace qb::gtk
