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

struct PermissionRequest {
    PermissionKind kind = PermissionKind::notifications;
    // The origin of the frame that asks ("scheme://host[:port]"); absent when
    // the engine does not say which frame asked.
    std::optional<Url> origin;
};

// A notification a page shows with `new Notification(title, {body})`.
struct PageNotification {
    std::string title;
    std::string body;
};

}  // namespace qb
