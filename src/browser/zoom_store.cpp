/*
 * Answers zoom lookups from a map in memory and saves that map when a level really changes. Both
 * levelFor() and remember() find their key through zoomHost(), so http and https pages of one
 * host, on whatever port, share a level.
 */
#include "browser/zoom_store.h"

#include <utility>

namespace qb {

ZoomStore::ZoomStore(FileManager& fileManager, std::optional<std::string> path)
    : fileManager_(fileManager), path_(std::move(path)) {
    if (!path_) return;
    if (std::optional<std::string> text = fileManager_.contentsAtPath(*path_)) levels_ = parseZoomLevels(*text);
}

double ZoomStore::levelFor(const std::optional<Url>& url) const {
    const std::optional<std::string> host = zoomHost(url);
    if (!host) return kResetPageZoom;
    const auto kept = levels_.find(*host);
    return kept == levels_.end() ? kResetPageZoom : kept->second;
}

void ZoomStore::remember(const std::optional<Url>& url, double level) {
    const std::optional<std::string> host = zoomHost(url);
    if (!host || !isKeptZoomLevel(level)) return;
    const auto kept = levels_.find(*host);
    if (isResetZoomLevel(level)) {
        // The host is already at the reset level, so there is nothing to erase and no reason to
        // write the file.
        if (kept == levels_.end()) return;
        levels_.erase(kept);
    } else {
        // Setting the same level again also skips the write.
        if (kept != levels_.end() && kept->second == level) return;
        levels_[*host] = level;
    }
    write();
}

void ZoomStore::write() {
    if (!path_) return;
    const auto slash = path_->rfind('/');
    if (slash != std::string::npos && slash > 0) fileManager_.createDirectoryAtPath(path_->substr(0, slash));
    // A failed write leaves the old file whole; the levels still hold for this run.
    fileManager_.writeFileAtomically(*path_, formatZoomLevels(levels_));
}

}  // namespace qb
