#pragma once

// The page zoom the user chose for each host, for the whole app: read once at
// launch, written in full after each change.

#include <optional>
#include <string>

#include "browser/zoom_levels.h"
#include "platform/services.h"
#include "platform/url.h"

namespace qb {

class ZoomStore {
public:
    // Without a path the levels last for the run only.
    ZoomStore(FileManager& fileManager, std::optional<std::string> path);
    ZoomStore(const ZoomStore&) = delete;
    ZoomStore& operator=(const ZoomStore&) = delete;

    // The level kept for the page's host, else the reset level.
    double levelFor(const std::optional<Url>& url) const;
    // Kept for the page's host; the reset level forgets the host's. A page
    // without a host, or a level out of range, keeps nothing.
    void remember(const std::optional<Url>& url, double level);
    const ZoomLevels& levels() const { return levels_; }

private:
    void write();

    FileManager& fileManager_;
    std::optional<std::string> path_;
    ZoomLevels levels_;
};

}  // namespace qb
