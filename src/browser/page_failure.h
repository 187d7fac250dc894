#pragma once

// Built-in pages for a page that could not be shown, beside the offline page:
// a secure connection refused, and a web process that ended. Also when a
// window reloads its page by itself after such an end.

#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace qb {

inline constexpr std::string_view kInsecureConnectionHeading = "안전하지 않은 연결입니다";
inline constexpr std::string_view kCrashHeading = "페이지를 표시하지 못했습니다";
inline constexpr std::string_view kCrashText = "이 페이지를 보여 주던 프로세스가 멈췄습니다.";
inline constexpr std::string_view kCrashReloadButton = "다시 불러오기";

// The text with &, <, >, " and ' as character references: safe in element
// content and in a quoted attribute.
std::string htmlEscaped(std::string_view text);

// The page for a load refused over its certificate or handshake: the host
// (escaped), and no link or button: nothing on it loads the address.
std::string insecureConnectionPageHTML(std::string_view host);

// What the crash page's button loads: the page that was shown when it is a web
// page; else the start page in the main window, and nothing in a popup.
std::optional<Url> crashReloadTarget(const std::optional<Url>& shown, const Url& start, bool isPopup);

// The crash page; its button is a link to `reloadTarget` (absent: no button).
// A link, so that the window's link rules judge it like any other.
std::string crashPageHTML(const std::optional<Url>& reloadTarget);

// What is known when a window's web process ends. Times in seconds of one
// monotonic clock.
struct CrashFacts {
    double crashTime = 0;
    std::optional<double> lastUserActionTime;  // absent: the user did nothing in the view
    bool reloadedAfterCrashBefore = false;     // this page was already reloaded after one
    bool shownPageReloadable = false;          // the page shown was a web page (http or https)
};

// How soon after a click or key a crash still counts as the user's doing.
inline constexpr double kCrashReloadWindowSeconds = 10;

// Reload the shown page at once, rather than show the crash page: once per
// page, when the crash came within seconds of the user's last action (the
// user was busy there and would otherwise lose their place).
bool reloadsAfterCrash(const CrashFacts& facts);

}  // namespace qb
