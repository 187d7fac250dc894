// Program entry: computes the start-up configuration, wires the GTK and POSIX
// services into the platform, and runs the application until it quits.

#include <glib.h>

#include <string>
#include <variant>

#include "app/app_delegate.h"
#include "app/startup_config.h"
#include "build_settings.h"
#include "platform/gtk/platform_gtk.h"
#include "platform/posix/posix_services.h"
#include "update/updater.h"

namespace {

std::string bundleVersion(const qb::Bundle& bundle) {
    if (auto value = bundle.objectForInfoDictionaryKey("CFBundleShortVersionString")) {
        if (const auto* text = std::get_if<std::string>(&*value)) return *text;
    }
    return std::string(qb::build::kVersion);
}

}  // namespace

int main() {
    g_set_prgname("quillbay");
    g_set_application_name("퀼베이");

    qb::posix::PlistBundle bundle;
    const qb::StartupConfig config = qb::computeStartupConfig(bundle.objectForInfoDictionaryKey("QBStartURL"));

    qb::posix::SystemProcessInfo processInfo;
    qb::posix::FdStandardError standardError;
    qb::posix::PosixFileManager fileManager;
    qb::posix::PosixTaskLauncher taskLauncher;
    qb::gtk::PlatformGtk gtk(QB_BUNDLE_IDENTIFIER);
    // Declared after the toolkit so that it goes first: its destructor stops
    // running transfers before the main queue they post to is gone.
    qb::posix::CurlHTTPSession httpSession;

    qb::Platform platform{gtk.application, gtk.webEngine,  gtk.mainQueue, gtk.workspace,
                          gtk.pasteboard,  bundle,         processInfo,   standardError,
                          fileManager,     taskLauncher,   httpSession};

    qb::Updater::configureShared(platform);
    qb::AppDelegate delegate(platform, config, qb::Updater::shared());

    gtk.application.setVersion(bundleVersion(bundle));
    gtk.application.setIconFile(bundle.bundlePath() + "/share/icons/hicolor/48x48/apps/" QB_BUNDLE_IDENTIFIER ".png");
    gtk.application.setHandlers({
        [&delegate] { delegate.applicationDidFinishLaunching(); },
        [&delegate](bool hasVisibleWindows) { return delegate.applicationShouldHandleReopen(hasVisibleWindows); },
    });
    // An ordinary application with a menu bar.
    gtk.application.setActivationPolicy(0);
    gtk.application.run();
    return 0;
}
