#pragma once

// One style sheet for what the app draws around and over its pages: the
// origin bar, the load line and the notes over the page. Fixed colours,
// whatever the theme: the bars must read the same on every desktop. Main
// thread only.

namespace qb::gtk {

// Widget names the style sheet knows.
inline constexpr const char* kOriginBarName = "qb-origin-bar";
inline constexpr const char* kLoadLineName = "qb-load-line";
inline constexpr const char* kPageNoteClass = "qb-note";
inline constexpr const char* kOriginWarningClass = "qb-warning";

// For the whole screen, once; later calls do nothing.
void installPageChromeStyle();

}  // namespace qb::gtk
