#include "update/updater.h"

#include <cstdlib>
#include <mutex>

#include "build_settings.h"
#include "update/updater_settings.h"

namespace qb {

namespace {

// Deliberately never destroyed: the updater's timer and window must not be
// torn down after the toolkit at exit.
Updater* sharedUpdater = nullptr;
std::once_flag sharedUpdaterOnce;

}  // namespace

Updater& Updater::shared() {
    if (!sharedUpdater) std::abort();  // configureShared() comes first, at launch
    return *sharedUpdater;
}

void Updater::configureShared(Platform& platform) {
    std::call_once(sharedUpdaterOnce, [&platform] { sharedUpdater = new Updater(platform); });
}

Updater::Updater(Platform& platform)
    : feedURL(resolveFeedURL(platform.processInfo.environment(),
                             platform.bundle.objectForInfoDictionaryKey("QBUpdateFeed"), build::kDefaultFeedURL)),
      autoAccept(resolveAutoAccept(platform.processInfo.environment())),
      platform_(platform) {}

std::string Updater::current() const {
    return resolveCurrentVersion(platform_.bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"));
}

void Updater::start() {
    platform_.mainQueue.asyncAfter(kFirstCheckDelay, [this] { check(false); });
    // Measured from now, not from the end of a check.
    timer = platform_.mainQueue.scheduledRepeatingTimer(kCheckInterval, [this] { check(false); });
}

void Updater::performMenuAction(std::string_view action) {
    if (action == "checkFromMenu") checkFromMenu();
}

}  // namespace qb
