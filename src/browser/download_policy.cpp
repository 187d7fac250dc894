#include "browser/download_policy.h"

#include "browser/site_policy.h"
#include "platform/ascii.h"

namespace qb {

DownloadDecision decideDownload(const std::optional<Url>& url, bool hasParent, const std::vector<std::string>& inApp) {
    if (!url) return DownloadDecision::refuse;
    const std::string scheme = asciiLowercased(url->scheme());
    if (scheme == "blob" || scheme == "data") return DownloadDecision::save;
    if (scheme != "http" && scheme != "https") return DownloadDecision::refuse;
    if (hasParent || isOwnSite(*url, inApp)) return DownloadDecision::save;
    return DownloadDecision::openExternally;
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
