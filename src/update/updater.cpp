#include "update/updater.h"

#include <cstdlib>
#include <mutex>

#include "build_settings.h"
#include "platform/bundle_layout.h"
#include "update/downloaded_image.h"
#include "update/installer_script.h"
#include "update/release_signature.h"
#include "update/update_check.h"
#include "update/update_texts.h"

namespace qb {

namespace {

// Deliberately never destroyed: the updater's timer and window must not be
// torn down after the toolkit at exit.
Updater* sharedUpdater = nullptr;
std::once_flag sharedUpdaterOnce;

// The folder that holds a file or bundle: its path without the last component.
std::string parentDirectory(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string_view failedUpdateMessage(FailedUpdate::Reason reason) {
    switch (reason) {
    case FailedUpdate::Reason::mismatch: return kMismatchMessage;
    case FailedUpdate::Reason::swap: return kSwapFailedMessage;
    case FailedUpdate::Reason::noSpace: return kDiskFullMessage;
    case FailedUpdate::Reason::unreadable: break;
    }
    return kUnreadableMessage;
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
      target_(target),
      publicKey_(resolveUpdatePublicKey(platform.bundle.objectForInfoDictionaryKey("QBUpdatePublicKey"),
                                        build::kUpdatePublicKey)),
      failedUpdate_(resolveFailedUpdate(platform.processInfo.environment())),
      manualUpdateState_(manualUpdateStatePath(platform.processInfo.environment())) {}

std::string Updater::current() const {
    return resolveCurrentVersion(platform_.bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"));
}

// --- schedule ----------------------------------------------------------------

void Updater::start() {
    if (failedUpdate_) {
        platform_.mainQueue.async([this] { fail(failedUpdateMessage(failedUpdate_->reason), std::nullopt); });
    }
    platform_.mainQueue.asyncAfter(kFirstCheckDelay, [this] { check(false); });
    // Measured from now, not from the end of a check.
    timer = platform_.mainQueue.scheduledRepeatingTimer(kCheckInterval, [this] { check(false); });
}

bool Updater::performMenuAction(MenuAction action) {
    if (action != MenuAction::checkFromMenu) return false;
    checkFromMenu();
    return true;
}

// --- check -------------------------------------------------------------------

void Updater::check(bool manual) {
    // No check, and no word about it, while an update is under way.
    if (busy) return;
    // The update is here already and waits for the quit; the user who asks hears so.
    if (waitingInstall_) {
        if (manual) offerWaitingInstall();
        return;
    }
    if (!isFetchableFeedURL(feedURL)) {
        if (manual) alert(kCheckFailureTitle, kCheckFailureText);
        return;
    }
    const std::string running = current();
    const HTTPRequest request{feedURL,
                              CachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
                              kFeedTimeout,
                              {{"User-Agent", feedUserAgent(running, target_)}},
                              kMaxFeedBytes};
    // The session's thread decodes the answer, so that a large or hostile
    // feed never holds up the windows, then posts; it must not touch the updater.
    MainQueue& mainQueue = platform_.mainQueue;
    platform_.httpSession.dataTask(request, [this, &mainQueue, manual, running, &target = target_](
                                                std::optional<std::string> body, std::optional<URLResponse> response,
                                                std::optional<std::string> error) {
        // A file URL's response has no status and counts as a plain answer.
        const std::optional<long> httpStatus =
            response && response->isHTTP ? std::optional<long>(response->statusCode) : std::nullopt;
        CheckDecision decision = decideCheckOutcome(error.has_value(), body, httpStatus, running, manual, target);
        mainQueue.async(
            [this, manual, decision = std::move(decision)]() mutable { checkCompleted(std::move(decision), manual); });
    });
}

void Updater::checkCompleted(CheckDecision decision, bool manual) {
    // The version the script just failed to install, or the one already handed
    // to the user to install by hand, waits for the user to ask again.
    if (!manual && decision.outcome == CheckOutcome::offer) {
        const std::string& version = decision.feed->version;
        if (failedUpdate_ && version == failedUpdate_->version) return;
        if (const auto handedOver = rememberedManualUpdate(); handedOver && version == handedOver->version) return;
    }
    switch (decision.outcome) {
    case CheckOutcome::failureDialog: alert(kCheckFailureTitle, kCheckFailureText); break;
    case CheckOutcome::offer: offer(*decision.feed, *decision.asset); break;
    case CheckOutcome::upToDateDialog: alert(kUpToDateTitle, upToDateText(current())); break;
    case CheckOutcome::nothing: break;
    }
}

AlertResult Updater::ask(const Alert& dialog) {
    ++dialogsShown_;
    const AlertResult answer = platform_.application.runModal(dialog);
    --dialogsShown_;
    return answer;
}

void Updater::alert(std::string_view title, std::string_view text) {
    ask(Alert{std::string(title), std::string(text), {}, std::nullopt});
}

// --- offer -------------------------------------------------------------------

void Updater::offer(const UpdateFeed& feed, const Asset& asset) {
    // Two checks in flight can both reach here; one update at a time.
    if (busy) return;
    if (decideInstallRoute(installSite()) == InstallRoute::package) {
        offerPackage(feed, asset);
        return;
    }
    if (autoAccept) {
        download(feed, asset);
        return;
    }
    const Alert dialog{std::string(kOfferTitle),
                       offerInformativeText(feed.version, feed.notes, current()),
                       {std::string(kOfferUpdateButton), std::string(kOfferLaterButton)},
                       std::nullopt};
    platform_.application.activateIgnoringOtherApps(true);
    if (ask(dialog).response == kAlertFirstButtonReturn) download(feed, asset);
}

// A package manager owns the files: point to where the new version is, touch nothing.
void Updater::offerPackage(const UpdateFeed& feed, const Asset& asset) {
    const std::optional<Url> page = Url::parse(asset.url);
    const bool canOpen = page && isDownloadableURL(*page);
    Alert dialog{std::string(kOfferTitle), packageOfferText(feed.version, feed.notes, current()), {}, std::nullopt};
    if (canOpen) dialog.buttons = {std::string(kOpenDownloadPageButton), std::string(kOfferLaterButton)};
    platform_.application.activateIgnoringOtherApps(true);
    if (ask(dialog).response == kAlertFirstButtonReturn && canOpen) {
        platform_.workspace.openURL(*page);
    }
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
    // Images come over the web only: never a local file, a device or a guessed scheme.
    if (!isDownloadableURL(*downloadURL)) {
        fail(kDownloadFailedMessage, std::nullopt);
        return;
    }
    // The manual route's image of this version is still there: no second copy.
    if (const auto handedOver = rememberedManualUpdate();
        handedOver && handedOver->version == feed.version &&
        platform_.fileManager.fileExistsAtPath(handedOver->imagePath)) {
        const InstallSite site = installSite();
        if (decideInstallRoute(site) == InstallRoute::manual) {
            handOverImage(handedOver->imagePath, site, feed.version);
            return;
        }
    }
    busy = true;
    showProgress(progressText(feed.version));

    // The session's thread must not touch the updater: it moves the file out
    // of the session's hands (removed once this returns), verifies it there so
    // that no window waits for a large image's digest, and posts the rest.
    MainQueue& mainQueue = platform_.mainQueue;
    FileManager& files = platform_.fileManager;
    platform_.httpSession.downloadTask(
        *downloadURL,
        [this, &mainQueue, &files, directory = files.temporaryDirectory(),
         name = downloadedFileName(feed.version, newUUIDString(), target_.imageExtension), downloadURL = *downloadURL,
         sha256 = asset.sha256, signature = asset.signature, publicKey = publicKey_,
         version = feed.version](std::optional<std::string> location, std::optional<URLResponse> response,
                                 std::optional<std::string> error) {
            std::optional<std::string> file;
            DownloadCheck check = DownloadCheck::downloadFailed;
            if (error && *error == kDiskFullError) check = DownloadCheck::diskFull;
            // A failed transfer's body (an error page) is left to the session, which removes it.
            if (location && !error && !(response && response->isHTTP && response->statusCode != 200)) {
                std::string destination = directory + "/" + name;
                check = DownloadCheck::unreadable;
                if (files.moveItem(*location, destination)) {
                    file = std::move(destination);
                    check = verifyDownload(files, *file, sha256, publicKey, signature);
                }
            }
            mainQueue.async([this, check, file = std::move(file), downloadURL, version] {
                downloadCompleted(check, file, downloadURL, version);
            });
        });
}

Updater::DownloadCheck Updater::verifyDownload(const FileManager& files, const std::string& file,
                                               const std::optional<std::string>& sha256, const std::string& publicKey,
                                               const std::optional<std::string>& signature) {
    // Nothing unverified is ever installed.
    if (!expectedDigest(sha256)) return DownloadCheck::digestMismatch;
    const std::optional<std::string> actual = files.sha256HexOfFile(file);
    if (!actual) return DownloadCheck::unreadable;
    if (!digestMatches(sha256, *actual)) return DownloadCheck::digestMismatch;
    const SignatureRequirement requirement = signatureRequirement(publicKey, signature);
    if (requirement.required && (!requirement.publicKey || !requirement.signature ||
                                 !files.hasValidSignature(file, *requirement.publicKey, *requirement.signature))) {
        return DownloadCheck::signatureInvalid;
    }
    return DownloadCheck::verified;
}

void Updater::downloadCompleted(DownloadCheck check, const std::optional<std::string>& file, const Url& downloadURL,
                                const std::string& version) {
    if (check == DownloadCheck::verified) {
        install(*file, downloadURL, version);
        return;
    }
    // A rejected image is never left behind.
    if (file) platform_.fileManager.removeItemAtPath(*file);
    switch (check) {
    case DownloadCheck::downloadFailed: fail(kDownloadFailedMessage, downloadURL); break;
    case DownloadCheck::diskFull: fail(kDiskFullMessage, downloadURL); break;
    case DownloadCheck::unreadable: fail(kUnreadableMessage, downloadURL); break;
    case DownloadCheck::digestMismatch: fail(kDigestMismatchMessage, downloadURL); break;
    case DownloadCheck::signatureInvalid: fail(kSignatureInvalidMessage, downloadURL); break;
    case DownloadCheck::verified: break;
    }
}

// --- progress window -----------------------------------------------------------

void Updater::closeProgress() {
    if (progressWindow) progressWindow->close();
    progressWindow.reset();
}

void Updater::showProgress(const std::string& text) {
    std::unique_ptr<Window> window = platform_.application.newWindow(Rect{0, 0, 340, 96}, WindowStyle::Titled);
    window->setTitle(std::string(kProgressWindowTitle));
    window->setProgressContent(text, Rect{20, 52, 300, 20}, Rect{20, 24, 300, 20});
    window->center();
    window->makeKeyAndOrderFront();
    progressWindow = std::move(window);
}

// --- install -------------------------------------------------------------------

InstallSite Updater::installSite() const {
    const std::string bundlePath = platform_.bundle.bundlePath();
    const FileManager& files = platform_.fileManager;
    return InstallSite{bundlePath, platform_.bundle.executablePath(),
                       files.fileExistsAtPath(bundlePath + "/Info.plist"),
                       files.fileExistsAtPath(bundlePath + "/" + std::string(kPackageMarkPath)),
                       files.canReplaceItemAtPath(bundlePath)};
}

void Updater::install(const std::string& imagePath, const Url& fallback, const std::string& version) {
    const InstallSite site = installSite();
    FileManager& files = platform_.fileManager;
    const InstallRoute route = decideInstallRoute(site);
    if (route == InstallRoute::package) {
        // Offers on a package install never download; one that did anyway touches nothing.
        files.removeItemAtPath(imagePath);
        busy = false;
        closeProgress();
        return;
    }
    if (route == InstallRoute::manual) {
        handOverImage(imagePath, site, version);
        return;
    }

    installWhenPagesLetGo(ReadyInstall{imagePath, fallback, version});
}

void Updater::installWhenPagesLetGo(const ReadyInstall& ready) {
    if (!askPagesToQuit) {
        launchInstaller(ready);
        return;
    }
    // The app quits for the install: a page with a draft is asked first, as on the quit item.
    askPagesToQuit([this, ready] { launchInstaller(ready); }, [this, ready] { waitForQuit(ready); });
}

bool Updater::launchInstaller(ReadyInstall ready) {
    const InstallSite site = installSite();
    FileManager& files = platform_.fileManager;
    const std::string& imagePath = ready.imagePath;
    const std::string script = files.temporaryDirectory() + "/" + installerScriptName(newUUIDString());
    if (!files.writeFileAtomically(script, target_.installerScript)) {
        waitingInstall_.reset();
        files.removeItemAtPath(imagePath);
        fail(kPrepareFailedMessage, ready.fallback);
        return false;
    }
    // The script installs only a bundle that carries this app's identifier and the offered version.
    const std::optional<PlistValue> identifierValue = platform_.bundle.objectForInfoDictionaryKey("CFBundleIdentifier");
    const std::string* identifier = plistString(identifierValue);
    const std::vector<std::string> arguments{
        script,          std::to_string(platform_.processInfo.processIdentifier()),        imagePath,
        site.bundlePath, identifier ? *identifier : std::string(build::kBundleIdentifier), ready.version};
    if (!platform_.taskLauncher.launch("/bin/bash", arguments)) {
        waitingInstall_.reset();
        files.removeItemAtPath(imagePath);
        fail(kLaunchFailedMessage, ready.fallback);
        return false;
    }
    // Nothing waits any more: the app ends for the install.
    waitingInstall_.reset();
    // The script waits for this process to end; busy and the window stay until then.
    platform_.application.terminate();
    return true;
}

void Updater::waitForQuit(const ReadyInstall& ready) {
    waitingInstall_ = ready;
    busy = false;
    closeProgress();
    if (toldInstallWaits_) return;
    toldInstallWaits_ = true;
    // Said from a clean stack: the page's answer may still be on this one.
    platform_.mainQueue.async([this] { offerWaitingInstall(); });
}

void Updater::offerWaitingInstall() {
    if (!waitingInstall_) return;
    Alert note{std::string(kInstallOnQuitTitle),
               std::string(kInstallOnQuitText),
               {std::string(kInstallNowButton), std::string(kOfferLaterButton)},
               std::nullopt};
    note.defaultButton = 1;
    if (ask(note).response != kAlertFirstButtonReturn || !waitingInstall_) return;
    // Still waiting, so nothing else runs the install meanwhile; the pages are asked again.
    installWhenPagesLetGo(*waitingInstall_);
}

bool Updater::installOnQuit() {
    if (!waitingInstall_) return false;
    return launchInstaller(*waitingInstall_);
}

// The user cannot (or should not) have the bundle replaced by the script: the
// image is theirs to install.
void Updater::handOverImage(const std::string& imagePath, const InstallSite& site, const std::string& version) {
    busy = false;
    closeProgress();
    if (manualUpdateState_ && version.find('\n') == std::string::npos) {
        FileManager& files = platform_.fileManager;
        // Best effort: without it, the next automatic check only offers the release again.
        files.createDirectoryAtPath(parentDirectory(*manualUpdateState_));
        files.writeFileAtomically(*manualUpdateState_, formatManualUpdate({version, imagePath}));
    }
    if (target_.manualHandOff == ManualHandOff::openImage) {
        if (const std::optional<Url> image = Url::fromFilePath(imagePath)) platform_.workspace.openURL(*image);
        alert(kManualTitle, kManualText);
        return;
    }
    if (const std::optional<Url> folder = Url::fromFilePath(parentDirectory(imagePath))) {
        platform_.workspace.openURL(*folder);
    }
    const std::string archiveName = imagePath.substr(imagePath.rfind('/') + 1);
    alert(kLinuxManualTitle, linuxManualText(archiveName, isReplaceableBundle(site) ? site.bundlePath : ""));
}

std::optional<ManualUpdate> Updater::rememberedManualUpdate() const {
    if (!manualUpdateState_) return std::nullopt;
    const std::optional<std::string> text = platform_.fileManager.contentsAtPath(*manualUpdateState_);
    return text ? parseManualUpdate(*text) : std::nullopt;
}

// --- failure -------------------------------------------------------------------

void Updater::fail(std::string_view message, const std::optional<Url>& openInstead) {
    busy = false;
    // The window goes before the dialog appears, never after.
    closeProgress();

    Alert dialog{std::string(kFailureTitle), std::string(message), {}, std::nullopt};
    // Only a web address is handed to the desktop, whatever the feed named.
    const bool canOpen = openInstead && isDownloadableURL(*openInstead);
    if (canOpen) dialog.buttons = {std::string(kOpenInsteadButton), std::string(kCloseButton)};
    const AlertResult answer = ask(dialog);
    if (answer.response == kAlertFirstButtonReturn && canOpen) platform_.workspace.openURL(*openInstead);
}

}  // namespace qb
