#pragma once

// The page zoom kept per host across runs, as a file of its own: the pure
// rules of what is kept and how it is written.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace qb {

inline constexpr double kLargestPageZoom = 3.0;
inline constexpr double kSmallestPageZoom = 0.5;
inline constexpr double kResetPageZoom = 1.0;

// Levels by host, lower-case. A host at the reset level has no entry.
using ZoomLevels = std::map<std::string, double>;

// The host a page's level is kept under: an http or https page's host,
// lower-cased; nothing for any other page (the app's own, shown from a string).
std::optional<std::string> zoomHost(const std::optional<Url>& url);

// Whether a level may be kept or read back: finite, within the zoom's range.
bool isKeptZoomLevel(double level);
// Whether a level is the reset level, give or take the rounding of steps
// added and taken away again.
bool isResetZoomLevel(double level);

// $XDG_DATA_HOME/quillbay/zoom-levels.json, as the other kept files.
std::optional<std::string> zoomLevelsPath(const std::map<std::string, std::string>& environment);
// A JSON object of hosts to levels. A damaged text reads as no levels; an
// entry that is not a lower-case host with a level that may be kept is skipped.
ZoomLevels parseZoomLevels(std::string_view json);
std::string formatZoomLevels(const ZoomLevels& levels);

}  // namespace qb
