#pragma once

// What a page asks of the user through the engine: a permission, or a
// notification on the desktop. Plain values; no behaviour here.

#include <optional>
#include <string>

#include "platform/url.h"

namespace qb {

// The powers a page can ask for. A page asking for camera and microphone in
// one call asks once for both.
enum class PermissionKind { notifications, geolocation, camera, microphone, cameraAndMicrophone, clipboardRead };

// What a page learns when it asks whether it holds a power, without asking
// for it: held, refused, or a question if it asks.
enum class PermissionState { granted, denied, prompt };

struct PermissionRequest {
    PermissionKind kind = PermissionKind::notifications;
    // The page that asks, as the engine knows it: the request's own origin
    // where the engine names one, else the address the view has committed to.
    // Absent when the view shows no page. A frame's request is the page's.
    std::optional<Url> origin;
    // The origin a script in the page reported for the call (a frame's
    // "scheme://host[:port]", or "null"), unchecked: the page can write
    // anything there, so it may only narrow what `origin` allows.
    std::optional<std::string> reportedOrigin = std::nullopt;
};

// A notification a page shows with `new Notification(title, {body})`.
struct PageNotification {
    std::string title;
    std::string body;
    // The page that shows it: the address its view has committed to.
    std::optional<Url> origin = std::nullopt;
    // When the page showed it, in seconds of the backend's monotonic clock.
    double time = 0;
};

}  // namespace qb
