#pragma once

// Whether a download a page starts is saved, and what the window says about
// it. Pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/download.h"
#include "platform/types.h"
#include "platform/url.h"

namespace qb {

enum class DownloadDecision {
    save,            // into the user's download folder
    openExternally,  // to the default browser, as a foreign link would go
    refuse,          // nothing is written and nothing leaves
};

// The page a download comes from: a blob's own origin, else the page that
// sent the request (its referrer), else the main frame's document when the
// download is the main frame's; nothing when none of these is known.
std::optional<Url> downloadCreator(const DownloadRequest& request);

// A download from a sub-frame (or one the view could not place) is saved only
// when the page it comes from is one of the service's hosts: a foreign frame
// never downloads. Web downloads from the service's hosts are saved, and so
// are a popup's from any host: sign-in and payment pages live there, and
// their files (a receipt) need the popup's session, which a browser does not
// have. A foreign web download in the main window goes to the browser. A
// blob: or data: download holds bytes a page made itself and is saved when
// that page is the service's, or a popup's own; any other scheme is refused.
DownloadDecision decideDownload(const DownloadRequest& request, bool hasParent, const std::vector<std::string>& inApp);

// Whether a window lets a download through, by the user action behind it.
enum class DownloadActivation {
    allow,
    ask,            // a second download for one user action: the window asks once
    waitForAnswer,  // the question about this user action is open
    refuse,
};

// One download per user action (a click or key the page received) goes
// through; a page that starts more for the same action is asked about once,
// and the answer holds for the rest of that action. None without an action.
class DownloadGate {
public:
    // `userAction`: the serial behind the download, 0 for none; serials only grow.
    DownloadActivation request(std::uint64_t userAction);
    // The user answered the question about `userAction`.
    void answer(std::uint64_t userAction, bool allowed);

private:
    enum class Answer { none, asking, allowed, refused };
    std::uint64_t serial_ = 0;
    Answer answer_ = Answer::none;
};

inline constexpr std::string_view kMultipleDownloadsQuestion = "이 사이트에서 여러 파일을 내려받으려고 합니다.";
inline constexpr std::string_view kAllowDownloadsButton = "허용";
inline constexpr std::string_view kBlockDownloadsButton = "차단";
// The question as the window asks it: 차단 on the left, and Return blocks.
Alert multipleDownloadsAlert();

// Quitting while downloads run.
inline constexpr std::string_view kQuitButton = "종료";
inline constexpr std::string_view kKeepRunningButton = "취소";
// "내려받는 중인 파일이 N개 있습니다. 종료하면 내려받기가 취소됩니다." with 종료 on
// the right and 취소 on the left, which Return answers.
Alert quitWhileDownloadingAlert(std::size_t running);

// How long a download's end message stays on its window.
inline constexpr double kDownloadMessageSeconds = 10;
// Whether a message already on the window stays when the next download's
// comes: a failure stays until the user has seen it, anything else goes.
bool downloadMessageStays(DownloadMessage::Kind shown);
// A desktop notification of a download's end only when the window it came
// from is not the one the user is looking at, and never for a cancel.
bool notifiesDownloadEnd(DownloadMessage::Kind kind, bool windowFocused);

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

// The list of this session's downloads.
inline constexpr std::string_view kDownloadListTitle = "내려받은 파일";
inline constexpr std::string_view kDownloadRunningState = "내려받는 중";
inline constexpr std::string_view kDownloadFinishedState = "완료";
inline constexpr std::string_view kDownloadFailedState = "실패";
inline constexpr std::string_view kDownloadCancelledState = "취소됨";

}  // namespace qb
