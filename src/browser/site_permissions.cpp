/*
 * Turns a permission request into ask, allow or deny, and converts the kept answers to and from
 * JSON. A request first has to pass the site and scheme checks; after that its origin string is
 * the key for looking up an answer. That same string from permissionOrigin() is the key when
 * answers are stored and the test for entries read from the file, so the three must stay in step.
 * The functions hold no state: the caller owns the answers map and passes it in.
 */
#include "browser/site_permissions.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "browser/data_files.h"
#include "browser/site_policy.h"
#include "platform/ascii.h"

namespace qb {

namespace {

// The names used in the file. Reading and writing both walk this table, so a kind left out would
// be neither saved nor restored, and changing a name drops the answers already stored under the
// old one.
constexpr std::array<std::pair<StoredPermission, std::string_view>, 5> kStoredNames{{
    {StoredPermission::notifications, "notifications"},
    {StoredPermission::geolocation, "geolocation"},
    {StoredPermission::camera, "camera"},
    {StoredPermission::microphone, "microphone"},
    {StoredPermission::clipboardRead, "clipboard-read"},
}};

std::vector<StoredPermission> storedKinds(PermissionKind kind) {
    switch (kind) {
    case PermissionKind::notifications: return {StoredPermission::notifications};
    case PermissionKind::geolocation: return {StoredPermission::geolocation};
    case PermissionKind::camera: return {StoredPermission::camera};
    case PermissionKind::microphone: return {StoredPermission::microphone};
    case PermissionKind::cameraAndMicrophone: return {StoredPermission::camera, StoredPermission::microphone};
    case PermissionKind::clipboardRead: return {StoredPermission::clipboardRead};
    }
    return {};
}

// The type is checked first because get_ref throws on a value that is not a string. Matching is
// exact: "Allow" gives nothing.
std::optional<PermissionAnswer> answerNamed(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text == "allow") return PermissionAnswer::allow;
    if (text == "deny") return PermissionAnswer::deny;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> permissionOrigin(const Url& url) {
    std::optional<std::string> host = url.host();
    const std::string scheme = asciiLowercased(url.scheme());
    if (!host || scheme.empty()) return std::nullopt;
    std::string origin = scheme + "://";
    // IP version 6 literals come without brackets; an origin writes them.
    const bool bracketed = host->find(':') != std::string::npos;
    origin += bracketed ? "[" + asciiLowercased(*host) + "]" : asciiLowercased(*host);
    if (std::optional<std::string> port = url.port()) origin += ":" + *port;
    return origin;
}

std::optional<PermissionAnswer> rememberedAnswer(const SitePermissionAnswers& answers, const std::string& origin,
                                                 PermissionKind kind) {
    const auto site = answers.find(origin);
    if (site == answers.end()) return std::nullopt;
    // For camera and microphone together: camera allowed with no microphone answer gives nothing,
    // so the user is asked; camera allowed with microphone denied gives deny.
    bool allAllowed = true;
    for (StoredPermission stored : storedKinds(kind)) {
        const auto answer = site->second.find(stored);
        if (answer == site->second.end()) {
            // The loop goes on after a missing answer, since a later kind may still hold a denial,
            // which outranks it.
            allAllowed = false;
        } else if (answer->second == PermissionAnswer::deny) {
            return PermissionAnswer::deny;
        }
    }
    if (allAllowed) return PermissionAnswer::allow;
    return std::nullopt;
}

void rememberAnswer(SitePermissionAnswers& answers, const std::string& origin, PermissionKind kind,
                    PermissionAnswer answer) {
    // A combined request overwrites both single answers, so allowing camera and microphone
    // together replaces an earlier denial of the camera alone.
    for (StoredPermission stored : storedKinds(kind)) answers[origin][stored] = answer;
}

namespace {

// The origin of a page that may be asked at all, or nothing.
std::optional<std::string> askableOrigin(const Url& url, const Url& start, const std::vector<std::string>& inApp) {
    if (!isOwnSite(url, inApp)) return std::nullopt;
    const std::string scheme = asciiLowercased(url.scheme());
    const bool secure = scheme == "https" || (scheme == "http" && asciiLowercased(start.scheme()) == "http");
    if (!secure) return std::nullopt;
    return permissionOrigin(url);
}

}  // namespace

PermissionDecision decidePermission(const PermissionRequest& request, const Url& start,
                                    const std::vector<std::string>& inApp, const SitePermissionAnswers& answers) {
    if (!request.origin) return PermissionDecision::deny;
    const std::optional<std::string> origin = askableOrigin(*request.origin, start, inApp);
    // Comes before the lookup, so a kept allow has no effect once its host is no longer in inApp.
    if (!origin) return PermissionDecision::deny;
    // The reported origin need not equal the page's, it must just pass the same checks. A frame
    // from another in-app host gets through, and the answer is still looked up under the page's
    // origin.
    if (request.reportedOrigin) {
        const std::optional<Url> reported = Url::parse(*request.reportedOrigin);
        if (!reported || !askableOrigin(*reported, start, inApp)) return PermissionDecision::deny;
    }
    const std::optional<PermissionAnswer> remembered = rememberedAnswer(answers, *origin, request.kind);
    if (!remembered) return PermissionDecision::ask;
    return *remembered == PermissionAnswer::allow ? PermissionDecision::allow : PermissionDecision::deny;
}

PermissionState permissionState(PermissionDecision decision) {
    switch (decision) {
    case PermissionDecision::allow: return PermissionState::granted;
    case PermissionDecision::deny: return PermissionState::denied;
    case PermissionDecision::ask: return PermissionState::prompt;
    }
    // A value outside the enumerators reads as denied, not granted.
    return PermissionState::denied;
}

PermissionQuestion permissionQuestion(PermissionKind kind, const std::string& host) {
    std::string what;
    switch (kind) {
    case PermissionKind::notifications: what = "알림을 보내려고 합니다."; break;
    case PermissionKind::geolocation: what = "현재 위치를 확인하려고 합니다."; break;
    case PermissionKind::camera: what = "카메라를 사용하려고 합니다."; break;
    case PermissionKind::microphone: what = "마이크를 사용하려고 합니다."; break;
    case PermissionKind::cameraAndMicrophone: what = "카메라와 마이크를 사용하려고 합니다."; break;
    case PermissionKind::clipboardRead: what = "클립보드의 내용을 읽으려고 합니다."; break;
    }
    return PermissionQuestion{
        host + "에서 " + what,
        "선택은 기억됩니다. 퀼베이 메뉴의 사이트 권한 초기화로 지울 수 있습니다.",
    };
}

Alert forgetSitePermissionsAlert() {
    Alert alert;
    alert.messageText = "저장된 사이트 권한을 모두 지우시겠습니까?";
    alert.buttons = {"지우기", "취소"};
    // Counted from zero, so 1 is 취소. Changing the button order means changing this index and the
    // test in forgetsSitePermissions() with it.
    alert.defaultButton = 1;
    return alert;
}

// Closing the dialog or pressing Escape yields the last button's response, here
// kAlertFirstButtonReturn + 1, which compares false and keeps the answers.
bool forgetsSitePermissions(const AlertResult& result) { return result.response == kAlertFirstButtonReturn; }

std::optional<std::string> sitePermissionsPath(const std::map<std::string, std::string>& environment) {
    return dataFilePath(environment, "site-permissions.json");
}

SitePermissionAnswers parseSitePermissions(std::string_view json) {
    SitePermissionAnswers answers;
    const nlohmann::json document =
        nlohmann::json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a text that fails to parse gives a discarded value, which is not an
    // object and so ends here as well.
    if (!document.is_object()) return answers;
    for (const auto& [origin, kinds] : document.items()) {
        if (!kinds.is_object()) continue;
        // Kept under its canonical form only; anything else is not an origin this app wrote.
        const std::optional<Url> url = Url::parse(origin);
        if (!url || permissionOrigin(*url) != origin) continue;
        for (const auto& [stored, name] : kStoredNames) {
            const auto value = kinds.find(name);
            if (value == kinds.end()) continue;
            // The origin's entry is created here and not earlier, so an origin without one valid
            // answer leaves no empty entry in the map.
            if (std::optional<PermissionAnswer> answer = answerNamed(*value)) answers[origin][stored] = *answer;
        }
    }
    return answers;
}

std::string formatSitePermissions(const SitePermissionAnswers& answers) {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [origin, kinds] : answers) {
        nlohmann::json entry = nlohmann::json::object();
        for (const auto& [stored, name] : kStoredNames) {
            const auto answer = kinds.find(stored);
            if (answer != kinds.end())
                entry[std::string(name)] = answer->second == PermissionAnswer::allow ? "allow" : "deny";
        }
        if (!entry.empty()) document[origin] = std::move(entry);
    }
    // The replace handler writes invalid UTF-8 as the replacement character; the default handler
    // would throw in the middle of a save.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace qb
