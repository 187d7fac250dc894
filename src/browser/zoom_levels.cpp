/*
 * Decides which host a zoom level belongs to and which levels are worth keeping, and converts the
 * levels to and from JSON. Parsing puts each entry through the same zoomHost(), isKeptZoomLevel()
 * and isResetZoomLevel() checks that apply when a level is remembered, so a file edited by hand
 * cannot bring in a key or level that remember() would have turned down.
 */
#include "browser/zoom_levels.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "browser/data_files.h"
#include "platform/ascii.h"

namespace qb {

std::optional<std::string> zoomHost(const std::optional<Url>& url) {
    if (!url) return std::nullopt;
    const std::string scheme = asciiLowercased(url->scheme());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::optional<std::string> host = url->host();
    if (!host || host->empty()) return std::nullopt;
    // IP version 6 literals come without brackets; a host written alone needs them.
    if (host->find(':') != std::string::npos) return "[" + asciiLowercased(std::move(*host)) + "]";
    return asciiLowercased(std::move(*host));
}

bool isKeptZoomLevel(double level) {
    return std::isfinite(level) && level >= kSmallestPageZoom && level <= kLargestPageZoom;
}

// 1.0000000000000002 counts as reset, 1.01 does not.
bool isResetZoomLevel(double level) { return std::fabs(level - kResetPageZoom) < 1e-9; }

std::optional<std::string> zoomLevelsPath(const std::map<std::string, std::string>& environment) {
    return dataFilePath(environment, "zoom-levels.json");
}

ZoomLevels parseZoomLevels(std::string_view json) {
    ZoomLevels levels;
    const nlohmann::json document =
        nlohmann::json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return levels;
    for (const auto& [host, value] : document.items()) {
        // Whole numbers pass too: 2 is read as 2.0.
        if (!value.is_number()) continue;
        const double level = value.get<double>();
        // Kept under its canonical form only: what this app would have written.
        const std::optional<Url> url = Url::parse("https://" + host + "/");
        // Wrapping the key in a URL lets zoomHost() judge it: "a.example:8080" comes back as
        // "a.example", differs from the key and is skipped.
        if (!isKeptZoomLevel(level) || isResetZoomLevel(level) || zoomHost(url) != host) continue;
        levels[host] = level;
    }
    return levels;
}

std::string formatZoomLevels(const ZoomLevels& levels) {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [host, level] : levels) document[host] = level;
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace qb
