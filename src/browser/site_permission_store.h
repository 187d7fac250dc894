#pragma once

// The user's answers to permission questions, for the whole app: read once at
// launch, written in full after each change, and handed to the web engine for
// the pages that look up their notification permission without asking.

#include <optional>
#include <string>
#include <vector>

#include "browser/site_permissions.h"
#include "platform/services.h"
#include "platform/web_view.h"

namespace qb {

class SitePermissionStore {
public:
    // Without a path the answers last for the run only.
    SitePermissionStore(FileManager& fileManager, WebEngine& webEngine, std::optional<std::string> path);
    SitePermissionStore(const SitePermissionStore&) = delete;
    SitePermissionStore& operator=(const SitePermissionStore&) = delete;

    PermissionDecision decide(const PermissionRequest& request, const Url& start,
                              const std::vector<std::string>& inApp) const;
    // Kept for the request's origin; ignored for a request without one.
    void remember(const PermissionRequest& request, PermissionAnswer answer);
    // Every answer goes; each page is asked again.
    void forgetAll();
    const SitePermissionAnswers& answers() const { return answers_; }

private:
    void changed();
    void tellEngine();

    FileManager& fileManager_;
    WebEngine& webEngine_;
    std::optional<std::string> path_;
    SitePermissionAnswers answers_;
};

}  // namespace qb
