#include "update/updater.h"

#include <cstdlib>
#include <mutex>

#include "build_settings.h"
#include "update/downloaded_image.h"
#include "update/installer_script.h"
#include "update/update_check.h"
#include "update/update_texts.h"
#include "update/updater_settings.h"

namespace qb {

namespace {

// Deliberately never destroyed: the updater's timer and window must not be
// torn down after the toolkit at exit.
Updater* sharedUpdater = nullptr;
std::once_flag sharedUpdaterOnce;

// The folder that holds the bundle: its path without the last component.
std::string parentDirectory(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// --- settings ----------------------------------------------------------------

Updater& Updater::shared() {
    if (!sharedUpdater) std::abort();  // configureShared() comes first, at launch
    return *sharedUpdater;
}

void Updater::configureShared(Platform& platform) {
    std::call_once(sharedUpdaterOnce, [&platform] { sharedUpdater = new Updater(platform); });
}

Updater::Updater(Platform& platform, const UpdateTarget& target)
    : feedURL(resolveFeedURL(platform.processInfo.environment(),
                             platform.bundle.objectForInfoDictionaryKey("QBUpdateFeed"), build::kDefaultFeedURL)),
      autoAccept(resolveAutoAccept(platform.processInfo.environment())),
      platform_(platform),
      target_(target) {}

std::string Updater::current() const {
    return resolveCurrentVersion(platform_.bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"));
}

// --- schedule ----------------------------------------------------------------

void Updater::start() {
    platform_.mainQueue.asyncAfter(kFirstCheckDelay, [this] { check(false); });
    // Measured from now, not from the end of a check.
    timer = platform_.mainQueue.scheduledRepeatingTimer(kCheckInterval, [this] { check(false); });
}

void Updater::performMenuAction(std::string_view action) {
    if (action == "checkFromMenu") checkFromMenu();
}

// --- check -------------------------------------------------------------------

void Updater::check(bool manual) {
    // No check, and no word about it, while an update is under way.
    if (busy) return;
    const HTTPRequest request{feedURL,
                              CachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
                              kFeedTimeout,
                              {{"User-Agent", feedUserAgent(current(), target_)}}};
    // The session's thread only posts; it must not touch the updater.
    MainQueue& mainQueue = platform_.mainQueue;
    platform_.httpSession.dataTask(request, [this, &mainQueue, manual](std::optional<std::string> body,
                                                                       std::optional<URLResponse> response,
                                                                       std::optional<std::string> error) {
        mainQueue.async([this, manual, body = std::move(body), response, error = std::move(error)]() mutable {
            checkCompleted(std::move(body), response, std::move(error), manual);
        });
    });
}

void Updater::checkCompleted(std::optional<std::string> body, std::optional<URLResponse> response,
                             std::optional<std::string> error, bool manual) {
    // A file URL's response has no status and counts as a plain answer.
    const std::optional<long> httpStatus =
        response && response->isHTTP ? std::optional<long>(response->statusCode) : std::nullopt;
    CheckDecision decision = decideCheckOutcome(error.has_value(), body, httpStatus, current(), manual, target_);
    switch (decision.outcome) {
    case CheckOutcome::failureDialog:
        alert(kCheckFailureTitle, kCheckFailureText);
        break;
    case CheckOutcome::offer:
        offer(*decision.feed, *decision.asset);
        break;
    case CheckOutcome::upToDateDialog:
        alert(kUpToDateTitle, upToDateText(current()));
        break;
    case CheckOutcome::nothing:
        break;
    }
}

void Updater::alert(std::string_view title, std::string_view text) {
    platform_.application.runModal(Alert{std::string(title), std::string(text), {}, std::nullopt});
}

// --- offer -------------------------------------------------------------------

void Updater::offer(const UpdateFeed& feed, const Asset& asset) {
    // Two checks in flight can both reach here; one update at a time.
    if (busy) return;
    if (autoAccept) {
        download(feed, asset);
        return;
    }
    const Alert dialog{std::string(kOfferTitle),
                       offerInformativeText(feed.version, feed.notes, current()),
                       {std::string(kOfferUpdateButton), std::string(kOfferLaterButton)},
                       std::nullopt};
    platform_.application.activateIgnoringOtherApps(true);
    if (platform_.application.runModal(dialog).response == kAlertFirstButtonReturn) download(feed, asset);
}

// --- download and verification -----------------------------------------------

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
        *downloadURL,
        [this, &mainQueue, &files, directory = files.temporaryDirectory(),
         name = downloadedFileName(feed.version, newUUIDString(), target_.imageExtension), downloadURL = *downloadURL,
         sha256 = asset.sha256](std::optional<std::string> location, std::optional<URLResponse> response,
                                std::optional<std::string> error) {
            std::optional<std::string> file;
            if (location) {
                std::string destination = directory + "/" + name;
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
    const std::optional<std::string> actual = platform_.fileManager.sha256HexOfFile(*file);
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

// --- progress window -----------------------------------------------------------

void Updater::showProgress(const std::string& text) {
    std::unique_ptr<Window> window = platform_.application.newWindow(Rect{0, 0, 340, 96}, WindowStyle::Titled);
    window->setTitle(std::string(kProgressWindowTitle));
    window->setProgressContent(text, Rect{20, 52, 300, 20}, Rect{20, 24, 300, 20});
    window->center();
    window->makeKeyAndOrderFront();
    progressWindow = std::move(window);
}

// --- install -------------------------------------------------------------------

void Updater::install(const std::string& imagePath, const Url& fallback) {
    const std::string bundlePath = platform_.bundle.bundlePath();
    FileManager& files = platform_.fileManager;

    if (files.isWritableFileAtPath(parentDirectory(bundlePath))) {
        const std::string script = files.temporaryDirectory() + "/" + installerScriptName(newUUIDString());
        if (!files.writeFileAtomically(script, target_.installerScript)) {
            fail(kPrepareFailedMessage, fallback);
            return;
        }
        const std::vector<std::string> arguments{
            script, std::to_string(platform_.processInfo.processIdentifier()), imagePath, bundlePath};
        if (!platform_.taskLauncher.launch("/bin/bash", arguments)) {
            fail(kLaunchFailedMessage, fallback);
            return;
        }
        // The script waits for this process to end; busy and the window stay until then.
        platform_.application.terminate();
        return;
    }

    // The user cannot replace the bundle: hand over the image instead.
    busy = false;
    if (progressWindow) progressWindow->close();
    progressWindow.reset();
    if (const std::optional<Url> image = Url::fromFilePath(imagePath)) platform_.workspace.openURL(*image);
    alert(kManualTitle, kManualText);
}

// --- failure -------------------------------------------------------------------

void Updater::fail(std::string_view message, const std::optional<Url>& openInstead) {
    busy = false;
    // The window goes before the dialog appears, never after.
    if (progressWindow) progressWindow->close();
    progressWindow.reset();

    Alert dialog{std::string(kFailureTitle), std::string(message), {}, std::nullopt};
    if (openInstead) dialog.buttons = {std::string(kOpenInsteadButton), std::string(kCloseButton)};
    const AlertResult answer = platform_.application.runModal(dialog);
    if (answer.response == kAlertFirstButtonReturn && openInstead) platform_.workspace.openURL(*openInstead);
}

}  // namespace qb
