/*
 * Tells which origin made a permission call, from reports the page posts around the call.
 * parsePermissionReport decodes a message and checks its sizes, addPermissionReport queues the
 * start of a call or removes it at its end mark, and takePermissionReport or takeQueryReport uses
 * up the oldest match when the engine asks. The caller owns the queue and must add reports in the
 * order they arrive, because position alone decides which is oldest.
 */
#include "gtk/permission_scripts.h"

#include <nlohmann/json.hpp>

namespace qb::gtk {

// The geolocation calls end through their callbacks: both are wrapped, and a missing error
// callback is replaced by end, so a refusal still clears the report. The other calls end when
// their promise settles, and a call that throws ends at once. The ended flag holds watchPosition,
// whose callback can run many times, to one end mark. The id joins origin, counter and random
// number because each frame counts from zero, and two frames of one origin would otherwise share
// ids.
const char* const kPermissionReportScript = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.qbPermission;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var apply = Function.prototype.apply;
  var slice = Array.prototype.slice;
  var then = Promise.prototype.then;
  var random = Math.random;
  var count = 0;
  // Read now: a page can reassign window.origin later, not the document's origin.
  var origin = String(window.origin);
  // Each call is reported before the engine may ask, and again once it has its
  // answer: a call the engine answers itself leaves no report behind.
  // `describe` names what a call asks about, from its arguments.
  function wrap(owner, name, kind, callbacks, describe) {
    if (!owner || typeof owner[name] !== 'function') return;
    var original = owner[name];
    owner[name] = function () {
      count += 1;
      var id = origin + ' ' + count + ' ' + random();
      var ended = false;
      function end() {
        if (ended) return;
        ended = true;
        post(stringify({ kind: kind, origin: origin, id: id, end: true }));
      }
      var args = slice.call(arguments);
      var asked;
      if (describe) {
        try { asked = describe(args); } catch (error) { asked = ''; }
      }
      if (callbacks) {
        for (var i = 0; i < 2; i++) {
          var callback = args[i];
          args[i] = typeof callback === 'function'
            ? (function (f) { return function () { end(); return apply.call(f, this, arguments); }; })(callback)
            : (i === 1 ? end : callback);
        }
      }
      post(stringify({ kind: kind, origin: origin, id: id, name: asked }));
      var result;
      try {
        result = apply.call(original, this, args);
      } catch (error) {
        end();
        throw error;
      }
      if (!callbacks && result && typeof result === 'object') {
        try { then.call(result, end, end); } catch (error) { end(); }
      }
      return result;
    };
  }
  wrap(window.Notification, 'requestPermission', 'notifications', false);
  var geolocation = window.Geolocation && window.Geolocation.prototype;
  wrap(geolocation, 'getCurrentPosition', 'geolocation', true);
  wrap(geolocation, 'watchPosition', 'geolocation', true);
  wrap(window.MediaDevices && window.MediaDevices.prototype, 'getUserMedia', 'media', false);
  var clipboard = window.Clipboard && window.Clipboard.prototype;
  wrap(clipboard, 'read', 'clipboard', false);
  wrap(clipboard, 'readText', 'clipboard', false);
  wrap(window.Permissions && window.Permissions.prototype, 'query', 'query', false, function (args) {
    var descriptor = args[0];
    return String(descriptor && descriptor.name);
  });
})();)JS";

namespace {
constexpr std::size_t kMaxOriginLength = 2048;
constexpr std::size_t kMaxNameLength = 64;
// Calls the page made without their answer coming back are forgotten past this many.
constexpr std::size_t kMaxPendingReports = 16;
}  // namespace

std::optional<PermissionReport> parsePermissionReport(std::string_view json) {
    // With exceptions off, malformed text gives a discarded value, which is not an object.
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
    } else if (name == "query") {
        report.kind = ReportedPermission::query;
    } else {
        return std::nullopt;
    }
    report.origin = origin->get<std::string>();
    if (report.origin.empty() || report.origin.size() > kMaxOriginLength) return std::nullopt;
    const auto id = document.find("id");
    if (id == document.end() || !id->is_string()) return std::nullopt;
    report.id = id->get<std::string>();
    // The script builds the id from the origin, a counter and a random number; the extra 64 bytes
    // leave room for the last two and the spaces between.
    if (report.id.empty() || report.id.size() > kMaxOriginLength + 64) return std::nullopt;
    // A query's report names the power it asks about; its end mark need not.
    const auto asked = document.find("name");
    // JSON.stringify drops an undefined name, so the script's calls other than queries arrive
    // without this key.
    if (asked != document.end() && asked->is_string()) report.name = asked->get<std::string>();
    if (report.name.size() > kMaxNameLength) return std::nullopt;
    // The script sends an empty name when reading the query's descriptor throws; such a start
    // report is dropped here.
    if (report.kind == ReportedPermission::query && report.name.empty() && !document.contains("end"))
        return std::nullopt;
    const auto end = document.find("end");
    if (end != document.end()) {
        // A missing end key leaves ends false, which marks the start of a call. A value that is
        // not a boolean voids the whole report.
        if (!end->is_boolean()) return std::nullopt;
        report.ends = end->get<bool>();
    }
    return report;
}

ReportedPermission reportedPermission(PermissionKind kind) {
    switch (kind) {
    case PermissionKind::notifications: return ReportedPermission::notifications;
    case PermissionKind::geolocation: return ReportedPermission::geolocation;
    // getUserMedia is reported as one family, whichever devices it asks for.
    case PermissionKind::camera:
    case PermissionKind::microphone:
    case PermissionKind::cameraAndMicrophone: return ReportedPermission::media;
    case PermissionKind::clipboardRead: return ReportedPermission::clipboard;
    }
    // Reached when the value matches none of the cases above.
    return ReportedPermission::notifications;
}

void addPermissionReport(std::deque<PermissionReport>& reports, PermissionReport report) {
    if (report.ends) {
        // The id alone is compared. If a request has already used up the report, its end mark
        // finds nothing to remove.
        std::erase_if(reports, [&report](const PermissionReport& pending) { return pending.id == report.id; });
        return;
    }
    // With 16 reports waiting, a 17th pushes out the first.
    reports.push_back(std::move(report));
    while (reports.size() > kMaxPendingReports) reports.pop_front();
}

namespace {

template <typename Matches>
std::optional<std::string> takeOldest(std::deque<PermissionReport>& reports, Matches matches) {
    for (auto it = reports.begin(); it != reports.end(); ++it) {
        if (!matches(*it)) continue;
        // The origin is moved out before erase destroys the report. The loop then returns at once,
        // because erase invalidates the iterator.
        std::string origin = std::move(it->origin);
        reports.erase(it);
        return origin;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> takePermissionReport(std::deque<PermissionReport>& reports, PermissionKind kind) {
    // A camera request, for example, maps to the media family, so the oldest getUserMedia call
    // still waiting supplies the origin.
    const ReportedPermission family = reportedPermission(kind);
    return takeOldest(reports, [family](const PermissionReport& report) { return report.kind == family; });
}

std::optional<std::string> takeQueryReport(std::deque<PermissionReport>& reports, std::string_view name) {
    return takeOldest(reports, [name](const PermissionReport& report) {
        // The name must match exactly, letter case included; queries of other names keep their
        // place in the queue.
        return report.kind == ReportedPermission::query && report.name == name;
    });
}

}  // namespace qb::gtk
