#pragma once

#include <string>
#include <string_view>

#include "browser/zoom_levels.h"

namespace qb {

inline constexpr double kZoomStep = 0.1;

// The plain double sum, clamped; no snapping to a grid of steps.
double zoomedIn(double pageZoom);
double zoomedOut(double pageZoom);
// What a change of zoom shows over the page, and how long: the level in whole
// percent, "150%".
std::string zoomLevelText(double pageZoom);
inline constexpr double kZoomLevelShownSeconds = 1.5;

// Whether "open in the browser" hands a URL of this scheme out: it begins with "http", case-sensitively.
bool opensInBrowser(std::string_view scheme);

}  // namespace qb
