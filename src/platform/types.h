#pragma once

// Plain value types that cross the platform boundary. No behaviour here.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/url.h"

namespace qb {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// A rectangle in screen points; origin at the bottom left, as the system's toolkit counts.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

// The cache policies the system uses, with the platform's numbering.
enum class CachePolicy : int {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalAndRemoteCacheData = 4,
};

struct URLRequest {
    Url url;
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
    double timeoutInterval = 60;  // seconds
};

// Where a navigation lands: no frame (a new window), the main frame, or a sub-frame.
enum class TargetFrame { None, Main, Sub };

// The engine's navigation types, numbered as the engine numbers them.
enum class NavigationType : int {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};

struct NavigationAction {
    std::optional<Url> url;  // the request's URL; absent when the engine gives none
    TargetFrame targetFrame = TargetFrame::Main;
    NavigationType navigationType = NavigationType::Other;
    // The user action (a click or key the page received) behind the request,
    // numbered upwards per view; 0 when the engine reports none.
    std::uint64_t userAction = 0;
};

enum class NavigationActionPolicy : int { Cancel = 0, Allow = 1 };

// A download a page started (a response the view cannot show, an attachment,
// a link with a download attribute), before anything is written.
struct DownloadRequest {
    std::optional<Url> url;  // the request's URL; absent when the engine gives none
    // The user action behind the navigation that became the download, 0 when
    // the engine marks it as no user gesture (as NavigationAction's).
    std::uint64_t userAction = 0;
    // Whether it is the main frame's navigation; false for a sub-frame's and
    // when the view could not tell.
    bool mainFrame = true;
    // The page that asked for it (the request's Referer), when it says.
    std::optional<Url> referrer = std::nullopt;
    // The main frame's document, when it is the main frame's.
    std::optional<Url> pageURL = std::nullopt;
};

enum class DownloadPolicy : int { Cancel = 0, Save = 1 };

// Of all window features a page can ask for, only the size is used.
struct WindowFeatures {
    std::optional<double> width;
    std::optional<double> height;
};

// A provisional load failure. The backend maps the engine's cancellation to
// -999 and an interruption by a policy answer to 102; no other error carries
// either code.
struct LoadError {
    long code = 0;
    std::string domain;
    std::string description;
    // A secure connection refused for its certificate or handshake, not a
    // missing network.
    bool insecureConnection = false;
    // The address that failed to load, when the engine names it.
    std::optional<Url> failingURL = std::nullopt;
};

// The web process that showed a page ended (crash, out of memory, killed).
// Times are seconds on one monotonic clock of the backend's.
struct WebProcessTermination {
    double time = 0;
    // The last click or key the view received; absent when there was none.
    std::optional<double> lastUserActionTime = std::nullopt;
};

inline constexpr long kLoadErrorCancelled = -999;
inline constexpr long kLoadErrorFrameLoadInterruptedByPolicyChange = 102;

// Window style bits, numbered as the system's toolkit numbers them.
namespace WindowStyle {
inline constexpr unsigned Titled = 1;
inline constexpr unsigned Closable = 2;
inline constexpr unsigned Miniaturizable = 4;
inline constexpr unsigned Resizable = 8;
}  // namespace WindowStyle

// Modal responses: buttons answer 1000, 1001, ... in the order added.
using ModalResponse = long;
inline constexpr ModalResponse kAlertFirstButtonReturn = 1000;
inline constexpr ModalResponse kAlertSecondButtonReturn = 1001;

// An alert as the system builds it: message, informative text, buttons in
// order (none: the toolkit's single default button), optional text field.
struct Alert {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
    // When present, an editable text field (260 x 24) holding this text is the accessory view.
    std::optional<std::string> accessoryTextField;
    // When present, an unticked check box with this label under the message.
    std::optional<std::string> suppressionCheckbox = std::nullopt;
    // The button Return answers (an index into buttons); the first when absent.
    std::optional<std::size_t> defaultButton = std::nullopt;
};

struct AlertResult {
    ModalResponse response = kAlertFirstButtonReturn;
    std::string accessoryText;        // the field's text when the alert ended
    bool suppressionChecked = false;  // whether the check box was ticked
};

// A value read from the information property list: absent, a string, or any other type.
struct PlistOther {
    bool operator==(const PlistOther&) const = default;
};
using PlistValue = std::variant<std::string, std::int64_t, double, bool, PlistOther>;

// The value's text when it is a string; null when it is absent or of another type.
inline const std::string* plistString(const std::optional<PlistValue>& value) {
    return value ? std::get_if<std::string>(&*value) : nullptr;
}

}  // namespace qb
