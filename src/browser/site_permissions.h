#pragma once

// Which page may be asked about which power, what it is asked, and how the
// answers are kept: the pure rules behind the permission questions.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/permission_request.h"
#include "platform/types.h"
#include "platform/url.h"

namespace qb {

enum class PermissionAnswer { allow, deny };
enum class PermissionDecision { ask, allow, deny };

// The kinds an answer is kept under; camera and microphone together are kept
// as two answers.
enum class StoredPermission { notifications, geolocation, camera, microphone, clipboardRead };

// Remembered answers by origin ("scheme://host[:port]", lower-case).
using SitePermissionAnswers = std::map<std::string, std::map<StoredPermission, PermissionAnswer>>;

// The origin an answer is kept under: scheme and host lower-cased, the port
// when one is written; nothing without a host.
std::optional<std::string> permissionOrigin(const Url& url);

// The kept answer for the request's kind at the origin: both answers for
// camera and microphone together must agree to allow, one denial denies.
std::optional<PermissionAnswer> rememberedAnswer(const SitePermissionAnswers& answers, const std::string& origin,
                                                 PermissionKind kind);
void rememberAnswer(SitePermissionAnswers& answers, const std::string& origin, PermissionKind kind,
                    PermissionAnswer answer);

// Only a page of an in-app host is asked, over https, or over http when the
// app's start page is http itself (a local copy of the service); every other
// page, an unknown one included, is denied without asking. A frame asks on
// its page's behalf: the page's origin is asked and keeps the answer. A
// reported origin only narrows: a report naming an origin that could not be
// asked itself (a foreign frame, an opaque one) denies. A kept answer is
// given without asking.
PermissionDecision decidePermission(const PermissionRequest& request, const Url& start,
                                    const std::vector<std::string>& inApp, const SitePermissionAnswers& answers);

// What a page that asks about its powers learns: what a request would get
// now, without the question.
PermissionState permissionState(PermissionDecision decision);

// The question on the page's window: the message names the origin's host.
struct PermissionQuestion {
    std::string messageText;
    std::string informativeText;
};
PermissionQuestion permissionQuestion(PermissionKind kind, const std::string& host);
inline constexpr const char* kAllowPermissionButton = "허용";
inline constexpr const char* kDenyPermissionButton = "차단";

// Asked before every kept answer is forgotten: 지우기 first (the action, on
// the right), 취소 second (on the left, the default for Return).
Alert forgetSitePermissionsAlert();
// Only the 지우기 button forgets.
bool forgetsSitePermissions(const AlertResult& result);

// $XDG_DATA_HOME/quillbay/site-permissions.json ($HOME/.local/share when
// unset or relative); nothing without a usable home.
std::optional<std::string> sitePermissionsPath(const std::map<std::string, std::string>& environment);
// A JSON object of origins, each an object of kind names ("notifications",
// "geolocation", "camera", "microphone", "clipboard-read") to "allow" or
// "deny". A damaged text reads as no answers; unknown entries are skipped.
SitePermissionAnswers parseSitePermissions(std::string_view json);
std::string formatSitePermissions(const SitePermissionAnswers& answers);

}  // namespace qb
