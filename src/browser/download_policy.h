#pragma once

// Whether a download a page starts is saved, and what the window says about
// it. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url.h"

namespace qb {

enum class DownloadDecision {
    save,            // into the user's download folder
    openExternally,  // to the default browser, as a foreign link would go
    refuse,          // nothing is written and nothing leaves
};

// Web downloads from the service's hosts are saved, and so are a popup's from
// any host: sign-in and payment pages live there, and their files (a receipt)
// need the popup's session, which a browser does not have. A foreign web
// download in the main window goes to the browser. A blob: or data: download
// holds bytes the page made itself and is saved; any other scheme is refused.
DownloadDecision decideDownload(const std::optional<Url>& url, bool hasParent, const std::vector<std::string>& inApp);

inline constexpr std::string_view kOpenDownloadButton = "열기";
inline constexpr std::string_view kOpenDownloadFolderButton = "폴더 열기";
inline constexpr std::string_view kCancelDownloadButton = "취소";
// When nothing on the machine opens the saved file or its folder.
inline constexpr std::string_view kNoProgramForDownload = "이 파일을 열 프로그램을 찾지 못했습니다.";

// The desktop notification's title when a download has ended.
inline constexpr std::string_view kDownloadFinishedTitle = "내려받기 완료";
inline constexpr std::string_view kDownloadFailedTitle = "내려받기 실패";

// "이름.pdf 내려받는 중…"
std::string downloadProgressText(std::string_view fileName);
// Names the file and the folder it went to.
std::string downloadFinishedText(std::string_view fileName, std::string_view folderName);
std::string downloadFailedText(std::string_view fileName);
std::string downloadCancelledText(std::string_view fileName);

}  // namespace qb
