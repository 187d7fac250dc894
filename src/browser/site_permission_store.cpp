/*
 * Keeps one map of answers in memory that decisions read from, and sends each change outward from
 * it. Construction fills the map from the file when a path is given; remember() and forgetAll()
 * alter it and then call changed(), which updates the engine and afterwards the file. decide()
 * passes the map to decidePermission() and changes nothing.
 */
#include "browser/site_permission_store.h"

#include <utility>

namespace qb {

SitePermissionStore::SitePermissionStore(FileManager& fileManager, WebEngine& webEngine,
                                         std::optional<std::string> path)
    : fileManager_(fileManager), webEngine_(webEngine), path_(std::move(path)) {
    if (path_) {
        if (std::optional<std::string> text = fileManager_.contentsAtPath(*path_)) {
            answers_ = parseSitePermissions(*text);
        }
    }
    // Runs without a path or a readable file too, so the engine gets its two lists, empty or not,
    // from the start.
    tellEngine();
}

PermissionDecision SitePermissionStore::decide(const PermissionRequest& request, const Url& start,
                                               const std::vector<std::string>& inApp) const {
    return decidePermission(request, start, inApp, answers_);
}

void SitePermissionStore::remember(const PermissionRequest& request, PermissionAnswer answer) {
    if (!request.origin) return;
    const std::optional<std::string> origin = permissionOrigin(*request.origin);
    if (!origin) return;
    rememberAnswer(answers_, *origin, request.kind, answer);
    changed();
}

void SitePermissionStore::forgetAll() {
    answers_.clear();
    changed();
}

void SitePermissionStore::changed() {
    tellEngine();
    if (!path_) return;
    const auto slash = path_->rfind('/');
    // "/a.json" has its slash at 0 and "a.json" has none; neither names a directory to create.
    if (slash != std::string::npos && slash > 0) fileManager_.createDirectoryAtPath(path_->substr(0, slash));
    // A failed write leaves the old file whole; the answers still hold for this run.
    fileManager_.writeFileAtomically(*path_, formatSitePermissions(answers_));
}

void SitePermissionStore::tellEngine() {
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
    for (const auto& [origin, kinds] : answers_) {
        const auto answer = kinds.find(StoredPermission::notifications);
        if (answer == kinds.end()) continue;
        (answer->second == PermissionAnswer::allow ? allowed : denied).push_back(origin);
    }
    webEngine_.setNotificationPermissions(allowed, denied);
}

}  // namespace qb
