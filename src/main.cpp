// Program entry: computes the start-up configuration, wires the GTK and POSIX
// services into the platform, and runs the application until it quits.

#include <map>
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/rendering_policy.h"
#include "browser/service_config.h"
#include "build_settings.h"
#include "gtk/engine_environment.h"
#include "gtk/platform_gtk.h"
#include "posix/desktop_registration.h"
#include "posix/machine_probe.h"
#include "posix/posix_download_files.h"
#include "posix/posix_services.h"
#include "update/updater.h"

namespace {

std::string bundleVersion(const qb::Bundle& bundle) {
    const std::optional<qb::PlistValue> value = bundle.objectForInfoDictionaryKey("CFBundleShortVersionString");
    if (const std::string* text = qb::plistString(value)) return *text;
    return std::string(qb::build::kVersion);
}

}  // namespace

int main() {
    qb::posix::PlistBundle bundle;
    const qb::StartupConfig config = qb::computeStartupConfig(bundle.objectForInfoDictionaryKey("QBStartURL"));

    qb::posix::SystemProcessInfo processInfo;
    const std::map<std::string, std::string> environment = processInfo.environment();
    // Decided before the toolkit starts any thread: part of it goes into the environment.
    const qb::HardwareAcceleration acceleration = qb::decideHardwareAcceleration(environment);
    qb::gtk::prepareEngineEnvironment(acceleration,
                                      qb::paintsOnCpu(acceleration, qb::posix::probeGraphics(), environment));

    qb::posix::FdStandardError standardError;
    qb::posix::PosixFileManager fileManager;
    qb::posix::PosixTaskLauncher taskLauncher;
    qb::posix::PosixDownloadFiles downloadFiles;
    qb::gtk::PlatformGtk gtk(QB_BUNDLE_IDENTIFIER, "quillbay", "퀼베이");
    // Declared after the toolkit so that it goes first: its destructor stops
    // running transfers before the main queue they post to is gone.
    qb::posix::CurlHTTPSession httpSession(qb::posix::DownloadLimits{.maxBytes = qb::build::kMaxDownloadBytes});

    gtk.webEngine.setHardwareAcceleration(acceleration);
    gtk.webEngine.setSandboxed(qb::sandboxesWebProcess(qb::posix::probeSandbox(), environment));

    qb::Platform platform{gtk.application, gtk.webEngine,     gtk.mainQueue, gtk.workspace,     gtk.pasteboard,
                          bundle,          processInfo,       standardError, fileManager,       taskLauncher,
                          httpSession,     gtk.notifications, downloadFiles, gtk.networkMonitor};

    qb::Updater::configureShared(platform);
    qb::AppDelegate delegate(platform, config, qb::Updater::shared());

    gtk.application.setVersion(bundleVersion(bundle));
    const std::string iconFile = bundle.bundlePath() + "/share/icons/hicolor/48x48/apps/" QB_BUNDLE_IDENTIFIER ".png";
    gtk.application.setIconFile(iconFile);
    // A path works wherever the app lies; an icon name only once its launcher entry is registered.
    gtk.notifications.setIcon(iconFile);
    qb::posix::DesktopRegistrar desktopRegistrar;
    gtk.application.setHandlers({
        [&] {
            delegate.applicationDidFinishLaunching();
            // An unpacked release's launcher entry, kept current off the first page's path.
            desktopRegistrar.start(bundle.bundlePath(), QB_BUNDLE_IDENTIFIER, environment);
        },
        [&delegate](bool hasVisibleWindows) { return delegate.applicationShouldHandleReopen(hasVisibleWindows); },
        [&delegate] { delegate.terminateRequested(); },
    });
    // An ordinary application with a menu bar.
    gtk.application.setActivationPolicy(0);
    gtk.application.run();
    return 0;
}
