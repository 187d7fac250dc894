/*
 * Decides whether a download is saved, handed to the default browser or refused, and builds the
 * Korean texts shown about it. decideDownload judges a request by its scheme, the page that made
 * it and the kind of window. DownloadGate separately limits how many downloads one user action may
 * start; it remembers the newest serial and the state of its question, so answer has an effect
 * only after request has returned ask for that same serial.
 */
#include "browser/download_policy.h"

#include "browser/site_policy.h"
#include "platform/ascii.h"

namespace qb {

namespace {

bool isBlob(const Url& url) { return asciiLowercased(url.scheme()) == "blob"; }

}  // namespace

std::optional<Url> downloadCreator(const DownloadRequest& request) {
    // "blob:https://host/uuid": the part after the scheme is the origin that made it.
    if (request.url && isBlob(*request.url)) {
        const std::string& text = request.url->absoluteString();
        return Url::parse(std::string_view(text).substr(text.find(':') + 1));
    }
    if (request.referrer) return request.referrer;
    if (request.mainFrame) return request.pageURL;
    return std::nullopt;
}

DownloadDecision decideDownload(const DownloadRequest& request, bool hasParent, const std::vector<std::string>& inApp) {
    if (!request.url) return DownloadDecision::refuse;
    const Url& url = *request.url;
    const std::string scheme = asciiLowercased(url.scheme());
    const bool web = scheme == "http" || scheme == "https";
    if (!web && scheme != "blob" && scheme != "data") return DownloadDecision::refuse;
    const std::optional<Url> creator = downloadCreator(request);
    const bool creatorInApp = creator && isOwnSite(*creator, inApp);
    // Tested before hasParent is looked at, so a popup's allowance does not extend to a foreign
    // frame inside it.
    if (!request.mainFrame && !creatorInApp) return DownloadDecision::refuse;
    // A blob address resolves only inside the browser that made it, so these downloads are saved
    // or refused, not handed out.
    if (!web) return creatorInApp || hasParent ? DownloadDecision::save : DownloadDecision::refuse;
    if (hasParent || isOwnSite(url, inApp)) return DownloadDecision::save;
    return DownloadDecision::openExternally;
}

DownloadActivation DownloadGate::request(std::uint64_t userAction) {
    // Serials only grow, so a smaller one belongs to an action that a newer one has replaced.
    if (userAction == 0 || userAction < serial_) return DownloadActivation::refuse;
    // Serial 7 after 5 is allowed and drops the answer given for 5. A second 7 asks, a third waits
    // while the question is open, and later ones follow the answer.
    if (userAction > serial_) {
        serial_ = userAction;
        answer_ = Answer::none;
        return DownloadActivation::allow;
    }
    switch (answer_) {
    case Answer::none: answer_ = Answer::asking; return DownloadActivation::ask;
    case Answer::asking: return DownloadActivation::waitForAnswer;
    case Answer::allowed: return DownloadActivation::allow;
    case Answer::refused: break;
    }
    return DownloadActivation::refuse;
}

void DownloadGate::answer(std::uint64_t userAction, bool allowed) {
    // A late answer for a replaced action, or a second answer, changes nothing.
    if (userAction == serial_ && answer_ == Answer::asking) answer_ = allowed ? Answer::allowed : Answer::refused;
}

Alert multipleDownloadsAlert() {
    Alert alert;
    alert.messageText = std::string(kMultipleDownloadsQuestion);
    alert.buttons = {std::string(kAllowDownloadsButton), std::string(kBlockDownloadsButton)};
    alert.defaultButton = 1;
    return alert;
}

Alert quitWhileDownloadingAlert(std::size_t running) {
    Alert alert;
    alert.messageText =
        "내려받는 중인 파일이 " + std::to_string(running) + "개 있습니다. 종료하면 내려받기가 취소됩니다.";
    alert.buttons = {std::string(kQuitButton), std::string(kKeepRunningButton)};
    alert.defaultButton = 1;
    return alert;
}

bool downloadMessageStays(DownloadMessage::Kind shown) { return shown == DownloadMessage::Kind::failed; }

bool notifiesDownloadEnd(DownloadMessage::Kind kind, bool windowFocused) {
    return kind != DownloadMessage::Kind::cancelled && !windowFocused;
}

std::string downloadProgressText(std::string_view fileName) { return std::string(fileName) + " 내려받는 중…"; }

std::string downloadFinishedText(std::string_view fileName, std::string_view folderName) {
    return std::string(fileName) + " 파일을 " + std::string(folderName) + " 폴더에 내려받았습니다.";
}

std::string downloadFailedText(std::string_view fileName) {
    return std::string(fileName) + " 파일을 내려받지 못했습니다.";
}

std::string downloadCancelledText(std::string_view fileName) {
    return std::string(fileName) + " 파일 내려받기를 취소했습니다.";
}

}  // namespace qb
