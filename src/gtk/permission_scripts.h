#pragma once

// The engine's permission requests do not say which frame asked. A script in
// every frame reports the frame's origin just before the page calls an API
// that asks; the backend matches the report to the request that follows.

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/permission_request.h"

namespace qb::gtk {

inline constexpr const char* kPermissionReportHandler = "qbPermission";

// Runs in the page world of every frame: wraps Notification.requestPermission,
// the geolocation calls, getUserMedia, the clipboard reads and the queries of
// a page's permissions.
extern const char* const kPermissionReportScript;

// What the script reports: which API family was called, and from which origin.
enum class ReportedPermission { notifications, geolocation, media, clipboard, query };

struct PermissionReport {
    ReportedPermission kind = ReportedPermission::notifications;
    std::string origin;
    // Names one call; its end mark carries the same.
    std::string id;
    // The call has its answer: the engine asked for it, or answered itself.
    bool ends = false;
    // The power a query asks about ("geolocation"); empty for the other calls.
    std::string name = {};
};

// Decodes a report (a JSON text); nothing when it is malformed.
std::optional<PermissionReport> parsePermissionReport(std::string_view json);

// Queues a call's report, or takes it out again at its end mark; the oldest
// go past a bound.
void addPermissionReport(std::deque<PermissionReport>& reports, PermissionReport report);

// The family a request of `kind` comes from.
ReportedPermission reportedPermission(PermissionKind kind);

// The origin of the oldest report of the request's family, which is used
// up; nothing when no report of that family waits (the call bypassed the
// script, and nobody can say which frame asked).
std::optional<std::string> takePermissionReport(std::deque<PermissionReport>& reports, PermissionKind kind);

// The same for a query of the power `name`: the oldest query of that name.
std::optional<std::string> takeQueryReport(std::deque<PermissionReport>& reports, std::string_view name);

}  // namespace qb::gtk
