/*
 * Keeps the style sheet as a string in the program and adds it to the default screen, so widgets
 * made before or after pick it up by name or class.
 */
#include "gtk/page_chrome_style.h"

#include <gtk/gtk.h>

#include "gtk/gobject_ptr.h"

namespace qb::gtk {

namespace {

// The selectors repeat the header's names by hand: a name changed on one side only leaves its
// widget with the theme's look.
constexpr char kStyleSheet[] = R"css(
#qb-origin-bar {
  background-color: #F1EFF6;
  border-bottom: 1px solid #DCD8E4;
  padding: 2px 10px;
  color: #17131F;
}
#qb-origin-bar image { color: #4A4558; }
#qb-origin-bar .qb-warning {
  background-color: #FBE3E4;
  color: #A51D2D;
  border-radius: 4px;
  padding: 0 6px;
  font-weight: bold;
}
progressbar#qb-load-line, progressbar#qb-load-line trough {
  min-height: 3px;
  margin: 0;
  padding: 0;
  border: none;
  border-radius: 0;
  background: none;
  box-shadow: none;
}
progressbar#qb-load-line progress {
  min-height: 3px;
  margin: 0;
  border: none;
  border-radius: 0;
  background-color: #1A73E8;
  background-image: none;
  box-shadow: none;
}
.qb-note {
  background-color: #26222F;
  border-radius: 10px;
  padding: 10px 18px;
}
.qb-note label {
  color: #FFFFFF;
  font-weight: bold;
}
)css";

}  // namespace

void installPageChromeStyle() {
    static bool installed = false;
    GdkScreen* screen = gdk_screen_get_default();
    // Without a screen the flag stays false, so a later call can still install the sheet.
    if (installed || !screen) return;
    installed = true;
    // The screen takes its own reference to the provider, so the sheet outlives this local
    // pointer.
    auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), kStyleSheet, -1, nullptr);
    // Above the theme, below the user's own gtk.css.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace qb::gtk
