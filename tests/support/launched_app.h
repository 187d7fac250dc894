#pragma once

// The application delegate on the fake platform, launched as the system would:
// a fixture base for the tests of its launch, its windows and its quitting.

#include <gtest/gtest.h>

#include <memory>

#include "app/app_delegate.h"
#include "browser/service_config.h"
#include "support/fake_platform.h"
#include "update/updater.h"

namespace qb::fake {

class LaunchedAppTest : public ::testing::Test {
protected:
    FakePlatform fake;
    Platform platform = fake.platform();
    StartupConfig config = computeStartupConfig(std::nullopt);
    std::unique_ptr<Updater> updater;
    std::unique_ptr<AppDelegate> delegate;

    void launch() {
        updater = std::make_unique<Updater>(platform);
        delegate = std::make_unique<AppDelegate>(platform, config, *updater);
        delegate->applicationDidFinishLaunching();
    }
    FakeWindow& mainWindow() { return static_cast<FakeWindow&>(delegate->main->window()); }
    FakeWebView& mainWeb() { return static_cast<FakeWebView&>(delegate->main->web()); }
    static FakeWebView& webOf(Browser& browser) { return static_cast<FakeWebView&>(browser.web()); }
    // A popup of `opener`, as a page's window.open asks for one.
    static Browser& openPopup(Browser& opener) {
        NavigationAction action{Url::parse("https://quillbay.kr/pay"), TargetFrame::None, NavigationType::Other};
        FakeWebViewConfiguration popupConfiguration;
        opener.createWebView(opener.web(), popupConfiguration, action, {});
        return *opener.popups.back();
    }
};

}  // namespace qb::fake
