#include "app/page_commands.h"

#include <algorithm>

namespace qb {

double zoomedIn(double pageZoom) { return std::min(pageZoom + kZoomStep, kLargestPageZoom); }

double zoomedOut(double pageZoom) { return std::max(pageZoom - kZoomStep, kSmallestPageZoom); }

bool opensInBrowser(std::string_view scheme) { return scheme.starts_with("http"); }

}  // namespace qb
