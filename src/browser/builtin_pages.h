#pragma once

// The app's own pages: offline, insecure connection and crash. One style
// sheet for all three (the same frame, logo, heading, text and button), so
// that they read as one app. Pure.

#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace qb {

inline constexpr std::string_view kOfflineHeading = "인터넷에 연결할 수 없습니다";
inline constexpr std::string_view kOfflineText = "연결을 확인한 뒤 다시 시도해 주세요.";
inline constexpr std::string_view kOfflineRetryButton = "다시 시도";
inline constexpr std::string_view kInsecureConnectionHeading = "안전하지 않은 연결입니다";
inline constexpr std::string_view kCrashHeading = "페이지를 표시하지 못했습니다";
inline constexpr std::string_view kCrashText = "이 페이지를 보여 주던 프로세스가 멈췄습니다.";
inline constexpr std::string_view kCrashReloadButton = "다시 불러오기";

// The text with &, <, >, " and ' as character references: safe in element
// content and in a quoted attribute.
std::string htmlEscaped(std::string_view text);

// The offline page with its retry button leading to `startAbsoluteString`:
// 739 bytes plus the inserted text, which is the URL itself unless it holds
// characters that the script string or the attribute would read otherwise.
// Four lines, no title.
std::string offlinePageHTML(std::string_view startAbsoluteString);

// The page for a load refused over its certificate or handshake: the host
// (escaped), and no link or button: nothing on it loads the address.
std::string insecureConnectionPageHTML(std::string_view host);

// The crash page; its button is a link to `reloadTarget` (absent: no button).
// A link, so that the window's link rules judge it like any other.
std::string crashPageHTML(const std::optional<Url>& reloadTarget);

}  // namespace qb
