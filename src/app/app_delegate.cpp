#include "app/app_delegate.h"

#include "app/main_menu.h"
#include "update/updater.h"

namespace qb {

AppDelegate::AppDelegate(Platform& platform, const StartupConfig& config, Updater& updater)
    : platform_(platform), config_(config), updater_(updater) {}

Url firstLoadURL(const std::map<std::string, std::string>& environment, const Url& kStart) {
    if (auto it = environment.find("QB_START"); it != environment.end()) {
        if (auto url = Url::parse(it->second)) return *url;
    }
    return kStart;
}

void AppDelegate::applicationDidFinishLaunching() {
    webConfiguration_ = platform_.webEngine.newConfiguration();
    webConfiguration_->useDefaultDataStore();
    webConfiguration_->setJavaScriptCanOpenWindowsAutomatically(true);
    webConfiguration_->setApplicationNameForUserAgent(std::string(kApplicationNameForUserAgent));

    main = std::make_shared<Browser>(platform_, config_, *webConfiguration_, kMainContentRect, /*isPopup=*/false);
    Window& window = main->window();
    window.setFrameAutosaveName(std::string(kFrameAutosaveName));
    if (!window.setFrameUsingName(std::string(kFrameAutosaveName))) window.center();
    window.makeKeyAndOrderFront();

    buildMenu();

    const Url url = firstLoadURL(platform_.processInfo.environment(), config_.kStart);
    main->web().loadRequest(URLRequest{url, CachePolicy::UseProtocolCachePolicy, kFirstLoadTimeout});
    platform_.application.activateIgnoringOtherApps(true);
    snapshotIfAsked();
    updater_.start();
}

bool AppDelegate::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
    main->window().makeKeyAndOrderFront();
    return true;
}

void AppDelegate::buildMenu() {
    MenuBar menuBar = mainMenuModel();
    for (MenuBarItem& entry : menuBar) {
        for (MenuItem& item : entry.submenu.items) {
            if (item.targetKind == MenuTargetKind::Delegate) item.target = this;
            if (item.targetKind == MenuTargetKind::Updater) item.target = &updater_;
        }
    }
    platform_.application.setMainMenu(menuBar);
    platform_.application.setWindowsMenu(kWindowsMenuIndex);
}

void AppDelegate::performMenuAction(std::string_view action) {
    struct Command {
        std::string_view action;
        void (AppDelegate::*run)();
    };
    static constexpr Command kCommands[] = {
        {"goHome", &AppDelegate::goHome},       {"goBack", &AppDelegate::goBack},
        {"goForward", &AppDelegate::goForward}, {"reload", &AppDelegate::reload},
        {"zoomIn", &AppDelegate::zoomIn},       {"zoomOut", &AppDelegate::zoomOut},
        {"zoomReset", &AppDelegate::zoomReset}, {"openInBrowser", &AppDelegate::openInBrowser},
        {"copyLink", &AppDelegate::copyLink},
    };
    for (const Command& command : kCommands) {
        if (command.action == action) {
            (this->*command.run)();
            return;
        }
    }
}

}  // namespace qb
