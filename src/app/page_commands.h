#pragma once

#include <string_view>

namespace qb {

inline constexpr double kZoomStep = 0.1;
inline constexpr double kLargestPageZoom = 3.0;
inline constexpr double kSmallestPageZoom = 0.5;
inline constexpr double kResetPageZoom = 1.0;

// The plain double sum, clamped; no snapping to a grid of steps.
double zoomedIn(double pageZoom);
double zoomedOut(double pageZoom);

// Whether "open in the browser" hands a URL of this scheme out: it begins with "http", case-sensitively.
bool opensInBrowser(std::string_view scheme);

}  // namespace qb
