#include "update/download_verify.h"

#include "update/updater.h"

namespace qb {

void Updater::download(const UpdateFeed& feed, const Asset& asset) {
    // A second accepted offer while one update runs is turned away quietly;
    // failing it would end the running one's busy phase.
    if (busy) return;
    const std::optional<Url> downloadURL = Url::parse(asset.url);
    if (!downloadURL) {
        fail(kBadURLMessage, std::nullopt);
        return;
    }
    busy = true;
    showProgress(progressText(feed.version));

    // The session's thread must not touch the updater: it moves the file out
    // of the session's hands (removed once this returns) and posts the rest.
    MainQueue& mainQueue = platform_.mainQueue;
    FileManager& files = platform_.fileManager;
    platform_.httpSession.downloadTask(
        *downloadURL, [this, &mainQueue, &files, directory = files.temporaryDirectory(), version = feed.version,
                       downloadURL = *downloadURL, sha256 = asset.sha256](std::optional<std::string> location,
                                                                           std::optional<URLResponse> response,
                                                                           std::optional<std::string> error) {
            std::optional<std::string> file;
            if (location) {
                std::string destination = directory + "/" + downloadedFileName(version, newUUIDString());
                // A failed move shows later, when the file cannot be read.
                files.moveItem(*location, destination);
                file = std::move(destination);
            }
            mainQueue.async([this, file = std::move(file), response, error = std::move(error), downloadURL, sha256] {
                downloadCompleted(file, response, error, downloadURL, sha256);
            });
        });
}

void Updater::downloadCompleted(std::optional<std::string> file, std::optional<URLResponse> response,
                                std::optional<std::string> error, const Url& downloadURL,
                                const std::optional<std::string>& sha256) {
    if (!file || error || (response && response->isHTTP && response->statusCode != 200)) {
        fail(kDownloadFailedMessage, downloadURL);
        return;
    }
    // Nothing unverified is ever installed.
    if (!expectedDigest(sha256)) {
        fail(kDigestMismatchMessage, downloadURL);
        return;
    }
    const std::optional<std::string> actual = sha256HexOfFile(*file);
    if (!actual) {
        fail(kUnreadableMessage, downloadURL);
        return;
    }
    if (!digestMatches(sha256, *actual)) {
        fail(kDigestMismatchMessage, downloadURL);
        return;
    }
    install(*file, downloadURL);
}

}  // namespace qb
