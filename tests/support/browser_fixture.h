/*
 * Gives each test a fake platform of its own and builds Browsers on it: main ones directly, popups
 * through the opener's createWebView, the path a page's script takes.
 */
#pragma once

// A Browser on the fake platform: the base of the Browser tests.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "browser/browser_window.h"
#include "browser/service_config.h"
#include "support/fake_platform.h"

namespace qb::fake {

class BrowserFixture : public ::testing::Test {
protected:
    // The order matters: members are built from top to bottom, and platform and webConfiguration
    // are made from fake.
    FakePlatform fake;
    Platform platform = fake.platform();
    StartupConfig config = computeStartupConfig(std::nullopt);
    std::unique_ptr<WebViewConfiguration> webConfiguration = fake.webEngine.newConfiguration();

    std::shared_ptr<Browser> makeMain(Rect frame = Rect{0, 0, 1280, 860}) {
        return std::make_shared<Browser>(platform, config, *webConfiguration, frame, false);
    }
    // The casts are unchecked, so the Browser must have been made on the fake platform.
    static FakeWindow& windowOf(const Browser& browser) { return static_cast<FakeWindow&>(browser.window()); }
    static FakeWebView& webOf(const Browser& browser) { return static_cast<FakeWebView&>(browser.web()); }

    // A popup opened by a script of `opener`'s page.
    Browser& openPopup(Browser& opener, WindowFeatures features = {}) {
        NavigationAction action{Url::parse("https://quillbay.kr/pay"), TargetFrame::None, NavigationType::Other};
        FakeWebViewConfiguration popupConfiguration;
        WebView* view = opener.createWebView(opener.web(), popupConfiguration, action, features);
        EXPECT_NE(view, nullptr);
        // createWebView is expected to append the new popup to popups; the opener keeps owning it.
        return *opener.popups.back();
    }
};

}  // namespace qb::fake
