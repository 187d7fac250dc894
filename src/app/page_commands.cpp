/*
 * Holds the stateless arithmetic, text and scheme test behind the page commands.
 */
#include "app/page_commands.h"

#include <algorithm>
#include <cmath>

namespace qb {

// From 1.0 this gives 1.1; a sum above kLargestPageZoom becomes that limit.
double zoomedIn(double pageZoom) { return std::min(pageZoom + kZoomStep, kLargestPageZoom); }

double zoomedOut(double pageZoom) { return std::max(pageZoom - kZoomStep, kSmallestPageZoom); }

std::string zoomLevelText(double pageZoom) {
    if (!std::isfinite(pageZoom)) return "";
    // Rounded, not cut off. The clamp keeps lround() within its range.
    return std::to_string(std::lround(std::clamp(pageZoom, 0.0, 1e6) * 100)) + "%";
}

bool opensInBrowser(std::string_view scheme) { return scheme.starts_with("http"); }

}  // namespace qb
