#pragma once

// The single update controller: settings, schedule, check, offer, download and
// verification, progress window, install and failure report, in that order in
// updater.cpp.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "update/install_route.h"
#include "update/update_check.h"
#include "update/update_feed.h"
#include "update/update_target.h"
#include "update/updater_settings.h"

namespace qb {

class Updater final : public MenuTarget {
public:
    // The one instance; configureShared must have been called first.
    static Updater& shared();
    static void configureShared(Platform& platform);

    // Resolves feedURL and autoAccept from the environment and the bundle.
    // Only shared() (and tests) construct an Updater.
    explicit Updater(Platform& platform, const UpdateTarget& target = buildUpdateTarget());

    Url feedURL;
    bool autoAccept = false;
    bool busy = false;
    std::unique_ptr<Timer> timer;
    std::unique_ptr<Window> progressWindow;
    // Asks every page to let go before the app quits for an install, as the
    // quit item does: `allowed` runs once all did, `kept` when one kept the
    // user. Unset: the install asks nothing.
    std::function<void(std::function<void()> allowed, std::function<void()> kept)> askPagesToQuit;

    // The running version, read afresh: CFBundleShortVersionString or "0".
    std::string current() const;
    // Downloading, installing, or waiting on one of its dialogs: a quit now
    // would cut an update off.
    bool updateUnderWay() const { return busy || dialogsShown_ > 0; }
    // A verified update that a page held back waits for the user's next quit.
    bool installWaiting() const { return waitingInstall_.has_value(); }
    // The user quits and every page let go: a waiting update is installed, and
    // the app ends for it. False when none waits or its installer could not start.
    bool installOnQuit();

    // One check 3 s from now, then one every 6 hours.
    void start();
    void checkFromMenu() { check(true); }
    bool performMenuAction(MenuAction action) override;
    // Fetches the feed; everything after the request happens later on the main thread.
    void check(bool manual);

    void offer(const UpdateFeed& feed, const Asset& asset);
    void download(const UpdateFeed& feed, const Asset& asset);
    void showProgress(const std::string& text);
    void install(const std::string& imagePath, const Url& fallback, const std::string& version);
    void fail(std::string_view message, const std::optional<Url>& openInstead);
    // An information dialog with the toolkit's single default button.
    void alert(std::string_view title, std::string_view text);

private:
    // A verified image on the automatic route, ready for the installer script.
    struct ReadyInstall {
        std::string imagePath;
        Url fallback;
        std::string version;
    };
    // What the transfer's thread found of a finished download.
    enum class DownloadCheck { verified, downloadFailed, diskFull, unreadable, digestMismatch, signatureInvalid };

    void checkCompleted(CheckDecision decision, bool manual);
    void offerPackage(const UpdateFeed& feed, const Asset& asset);
    static DownloadCheck verifyDownload(const FileManager& files, const std::string& file,
                                        const std::optional<std::string>& sha256, const std::string& publicKey,
                                        const std::optional<std::string>& signature);
    void downloadCompleted(DownloadCheck check, const std::optional<std::string>& file, const Url& downloadURL,
                           const std::string& version);
    InstallSite installSite() const;
    void handOverImage(const std::string& imagePath, const InstallSite& site, const std::string& version);
    // Asks the pages, then starts the script and ends the app, or waits for the next quit.
    void installWhenPagesLetGo(const ReadyInstall& ready);
    bool launchInstaller(ReadyInstall ready);
    void waitForQuit(const ReadyInstall& ready);
    // Says that the update waits for the quit, offering to install it now.
    void offerWaitingInstall();
    std::optional<ManualUpdate> rememberedManualUpdate() const;
    void closeProgress();
    // runModal, counted while it waits.
    AlertResult ask(const Alert& dialog);

    Platform& platform_;
    const UpdateTarget& target_;
    std::string publicKey_;
    // Told by the installer script that relaunched us: reported once, and its
    // version is not installed again without the user asking.
    std::optional<FailedUpdate> failedUpdate_;
    std::optional<std::string> manualUpdateState_;  // where the manual route's release is remembered
    int dialogsShown_ = 0;
    std::optional<ReadyInstall> waitingInstall_;
    bool toldInstallWaits_ = false;
};

}  // namespace qb
