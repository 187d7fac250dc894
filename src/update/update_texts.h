#pragma once

// Every text the update flow shows the user, as one catalogue.

#include <optional>
#include <string>
#include <string_view>

namespace qb {

// A version from the feed as the dialogs show it: at most 64 bytes, cut at a
// character boundary and marked with "…" when it was longer.
std::string shownVersion(std::string_view version);

// Release notes as the offer shows them: cut at a character boundary after
// 16 KiB or 300 lines, whichever comes first, and marked with "…", so that no
// feed can hand the toolkit a text that takes long to lay out.
inline constexpr std::size_t kMaxShownNotesBytes = 16 * 1024;
inline constexpr std::size_t kMaxShownNotesLines = 300;
std::string shownNotes(std::string_view notes);

// The check.
inline constexpr std::string_view kCheckFailureTitle = "업데이트 정보를 가져오지 못했습니다";
inline constexpr std::string_view kCheckFailureText = "인터넷 연결을 확인한 뒤 다시 시도해 주세요.";
inline constexpr std::string_view kUpToDateTitle = "최신 버전입니다";
// "퀼베이 <current> — 지금 쓰고 계신 버전이 가장 최신입니다."
std::string upToDateText(std::string_view current);

// The offer.
inline constexpr std::string_view kOfferTitle = "새 버전이 있습니다";
inline constexpr std::string_view kOfferUpdateButton = "업데이트";
inline constexpr std::string_view kOfferLaterButton = "나중에";
std::string offerInformativeText(std::string_view version, const std::optional<std::string>& notes,
                                 std::string_view current);

// The progress window.
inline constexpr std::string_view kProgressWindowTitle = "퀼베이 업데이트";
// "퀼베이 <version> 받는 중…"
std::string progressText(std::string_view version);

// A page kept the user when the app was to quit for the install: the update
// waits for the next quit.
inline constexpr std::string_view kInstallOnQuitTitle = "종료할 때 업데이트합니다";
inline constexpr std::string_view kInstallOnQuitText =
    "새 버전을 받아 두었습니다. 퀼베이를 종료하면 새 버전을 설치하고 다시 엽니다.";
inline constexpr std::string_view kInstallNowButton = "지금 설치";

// Failures, each shown under kFailureTitle.
inline constexpr std::string_view kFailureTitle = "업데이트하지 못했습니다";
inline constexpr std::string_view kOpenInsteadButton = "직접 받기";
inline constexpr std::string_view kCloseButton = "닫기";
inline constexpr std::string_view kBadURLMessage = "업데이트 주소가 잘못되었습니다.";
inline constexpr std::string_view kDownloadFailedMessage = "파일을 받지 못했습니다. 인터넷 연결을 확인해 주세요.";
inline constexpr std::string_view kUnreadableMessage = "받은 파일을 열 수 없습니다.";
inline constexpr std::string_view kDigestMismatchMessage = "받은 파일이 손상되었습니다(확인값 불일치).";
inline constexpr std::string_view kPrepareFailedMessage = "업데이트 준비에 실패했습니다.";
inline constexpr std::string_view kLaunchFailedMessage = "업데이트를 시작하지 못했습니다.";
inline constexpr std::string_view kSignatureInvalidMessage = "받은 파일의 서명이 올바르지 않습니다.";
inline constexpr std::string_view kMismatchMessage = "받은 파일이 퀼베이의 새 버전이 아닙니다.";
// The disk ran out of room for the download, its unpacking or the new bundle.
inline constexpr std::string_view kDiskFullMessage = "디스크 공간이 부족합니다. 공간을 비운 뒤 다시 시도해 주세요.";
inline constexpr std::string_view kSwapFailedMessage =
    "새 버전으로 바꾸지 못했습니다. 앱이 있는 폴더를 바꿀 수 있는지 확인해 주세요.";

// The manual route, where the user replaces the app by hand: on macOS the
// opened disk image, on Linux the folder holding the downloaded archive.
inline constexpr std::string_view kManualTitle = "새 버전을 열었습니다";
inline constexpr std::string_view kManualText =
    "열린 창에서 「퀼베이」을 응용 프로그램 폴더로 끌어다 놓아 바꿔 주세요.";
inline constexpr std::string_view kLinuxManualTitle = "새 버전을 받았습니다";
// `bundlePath` is empty when the app does not run from a bundle folder.
std::string linuxManualText(std::string_view archiveName, std::string_view bundlePath);

// A package manager's install: the app offers the download page instead.
inline constexpr std::string_view kOpenDownloadPageButton = "내려받기 페이지 열기";
std::string packageOfferText(std::string_view version, const std::optional<std::string>& notes,
                             std::string_view current);

}  // namespace qb
