/*
 * Supplies the script that makes a page announce its permission calls, and the native side that
 * reads those announcements. The script posts a small JSON message before each wrapped call,
 * parsePermissionReport turns it into a typed report or rejects it, and takePermissionReport later
 * pairs a request from the engine with the oldest queued report of the same family. The message
 * text is page-controlled, so parsing checks shape, kind and length.
 */
#include "platform/gtk/permission_scripts.h"

#include <nlohmann/json.hpp>

namespace qb::gtk {

// post, stringify and apply are captured when the script runs, so a page that later replaces them
// does not change what the wrappers use. The report goes out before the original call, and the
// page still gets that call's own result.
const char* const kPermissionReportScript = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.qbPermission;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var apply = Function.prototype.apply;
  // Read now: a page can reassign window.origin later, not the document's origin.
  var origin = String(window.origin);
  function wrap(owner, name, kind) {
    if (!owner || typeof owner[name] !== 'function') return;
    var original = owner[name];
    owner[name] = function () {
      post(stringify({ kind: kind, origin: origin }));
      return apply.call(original, this, arguments);
    };
  }
  wrap(window.Notification, 'requestPermission', 'notifications');
  var geolocation = window.Geolocation && window.Geolocation.prototype;
  wrap(geolocation, 'getCurrentPosition', 'geolocation');
  wrap(geolocation, 'watchPosition', 'geolocation');
  wrap(window.MediaDevices && window.MediaDevices.prototype, 'getUserMedia', 'media');
  var clipboard = window.Clipboard && window.Clipboard.prototype;
  wrap(clipboard, 'read', 'clipboard');
  wrap(clipboard, 'readText', 'clipboard');
})();)JS";

namespace {
constexpr std::size_t kMaxOriginLength = 2048;
}  // namespace

std::optional<PermissionReport> parsePermissionReport(std::string_view json) {
    // With exceptions turned off, malformed text yields a discarded value, which the is_object
    // test rejects.
    const nlohmann::json document = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (!document.is_object()) return std::nullopt;
    const auto kind = document.find("kind");
    const auto origin = document.find("origin");
    if (kind == document.end() || origin == document.end() || !kind->is_string() || !origin->is_string())
        return std::nullopt;
    PermissionReport report;
    const auto& name = kind->get_ref<const std::string&>();
    if (name == "notifications") {
        report.kind = ReportedPermission::notifications;
    } else if (name == "geolocation") {
        report.kind = ReportedPermission::geolocation;
    } else if (name == "media") {
        report.kind = ReportedPermission::media;
    } else if (name == "clipboard") {
        report.kind = ReportedPermission::clipboard;
    } else {
        return std::nullopt;
    }
    report.origin = origin->get<std::string>();
    // The length is counted in bytes: 2048 passes, 2049 is refused. The text "null" is an ordinary
    // value here.
    if (report.origin.empty() || report.origin.size() > kMaxOriginLength) return std::nullopt;
    return report;
}

ReportedPermission reportedPermission(PermissionKind kind) {
    switch (kind) {
    case PermissionKind::notifications: return ReportedPermission::notifications;
    case PermissionKind::geolocation: return ReportedPermission::geolocation;
    // The script reports getUserMedia as "media" without looking at its arguments, so all three
    // device kinds share one family.
    case PermissionKind::camera:
    case PermissionKind::microphone:
    case PermissionKind::cameraAndMicrophone: return ReportedPermission::media;
    case PermissionKind::clipboardRead: return ReportedPermission::clipboard;
    }
    return ReportedPermission::notifications;
}

// Reports of other families stay queued in order: with media, geolocation, media waiting, a camera
// request takes the first and leaves the other two.
std::optional<std::string> takePermissionReport(std::deque<PermissionReport>& reports, PermissionKind kind) {
    const ReportedPermission family = reportedPermission(kind);
    for (auto it = reports.begin(); it != reports.end(); ++it) {
        if (it->kind != family) continue;
        // Moved out first, because erase destroys the element and invalidates the iterator.
        std::string origin = std::move(it->origin);
        reports.erase(it);
        return origin;
    }
    return std::nullopt;
}

}  // namespace qb::gtk
