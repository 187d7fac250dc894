/*
 * Checks how a Browser ends things: a page asking before it is left, a window being closed, a
 * certificate failure, and a web process that dies. The fixture starts with a visible main window
 * and a known start page; each test then calls the delegate callback and answers the fake's sheet
 * or close request. Closing a popup takes two stages: the window's request is refused, the page is
 * asked, and only its consent closes the window.
 */
#include <gtest/gtest.h>

#include "support/browser_fixture.h"

namespace qb {
namespace {

using fake::FakePlatform;
using fake::FakeWebView;
using fake::FakeWindow;

// Leaving a page, closing a window, and a page whose process ended.
class BrowserLifecycleTest : public fake::BrowserFixture {
protected:
    // The crash page test depends on this start address: with no web page to reload, the main
    // window's link leads here.
    BrowserLifecycleTest() { config = computeStartupConfig(PlistValue{std::string("https://quillbay.kr/")}); }

    // A main window on screen, as after launch.
    std::shared_ptr<Browser> makeMain() {
        // Hides the base version in order to show the window, since a new one starts hidden and
        // several tests check that it stays visible.
        auto main = BrowserFixture::makeMain();
        main->window().makeKeyAndOrderFront();
        return main;
    }
};

// Only the first button leaves. A response of 0, which matches neither button, keeps the user on
// the page, so unsaved input is not lost by dismissing the sheet.
TEST_F(BrowserLifecycleTest, LeavePageQuestionIsASheetOnThePagesWindowAndOnlyLeaveLeaves) {
    auto main = makeMain();
    Browser& popup = openPopup(*main);
    struct Case {
        Browser* asking;
        ModalResponse response;
        bool leaves;
    } cases[] = {
        {main.get(), kAlertFirstButtonReturn, true},
        {main.get(), kAlertSecondButtonReturn, false},
        {&popup, kAlertSecondButtonReturn, false},
        {&popup, 0, false},  // Escape or the dialog's close
    };
    for (const Case& c : cases) {
        std::optional<bool> answer;
        c.asking->runBeforeUnloadConfirmPanel(c.asking->web(), [&answer](bool leave) { answer = leave; });
        ASSERT_EQ(fake.application.sheets.size(), 1u);
        EXPECT_EQ(fake.application.sheets[0].window, &c.asking->window());
        EXPECT_EQ(fake.application.sheets[0].alert.messageText, "이 페이지에서 나가시겠습니까?");
        EXPECT_FALSE(answer.has_value());
        fake.application.answerSheet(c.response);
        EXPECT_EQ(answer, std::optional<bool>(c.leaves)) << c.response;
    }
}

TEST_F(BrowserLifecycleTest, LeavePageQuestionBringsAHiddenWindowBackFirst) {
    auto main = makeMain();
    // Closing hides the window, but the Browser lives on through main. A sheet on a hidden window
    // could not be seen or answered.
    main->window().close();
    main->runBeforeUnloadConfirmPanel(main->web(), [](bool) {});
    EXPECT_TRUE(windowOf(*main).visible);
    ASSERT_EQ(fake.application.sheets.size(), 1u);
}

TEST_F(BrowserLifecycleTest, PopupCloseButtonAsksThePageAndClosesOnlyWhenItLetsGo) {
    auto main = makeMain();
    Browser& popup = openPopup(*main);
    FakeWindow& popupWindow = windowOf(popup);
    FakeWebView& popupWeb = webOf(popup);

    // False in both rounds, even when the page later agrees: the window is closed from the page's
    // answer, not by this return value.
    EXPECT_FALSE(popup.windowShouldClose(popupWindow));
    ASSERT_EQ(popupWeb.closeRequests.size(), 1u);
    popupWeb.answerClose(false);  // the user stayed
    EXPECT_TRUE(popupWindow.visible);
    EXPECT_EQ(main->popups.size(), 1u);

    // Asks again after a refusal, so an earlier "stay" must not block later attempts.
    EXPECT_FALSE(popup.windowShouldClose(popupWindow));
    popupWeb.answerClose(true);
    EXPECT_FALSE(popupWindow.visible);
    EXPECT_TRUE(main->popups.empty());
    fake.mainQueue.runUntilIdle();
    EXPECT_EQ(fake.application.windows.size(), 1u);
}

// With no closeRequested handler the close goes ahead. With one, the window stays open and the
// handler alone decides; the page is not asked here.
TEST_F(BrowserLifecycleTest, MainWindowCloseGoesToItsOwnerWhenOneListens) {
    auto main = makeMain();
    EXPECT_TRUE(main->windowShouldClose(main->window()));
    int requests = 0;
    main->closeRequested = [&requests] { ++requests; };
    EXPECT_FALSE(main->windowShouldClose(main->window()));
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(webOf(*main).closeRequests.empty());
    EXPECT_TRUE(windowOf(*main).visible);
}

TEST_F(BrowserLifecycleTest, CertificateFailureShowsItsOwnPageInTheMainWindowOnly) {
    auto main = makeMain();
    Browser& popup = openPopup(*main);
    // The true marks a certificate failure. The page names the host without its port, so
    // bad.example:8443 appears as bad.example.
    LoadError error{2, "g-tls-error-quark", "Unacceptable TLS certificate", true,
                    Url::parse("https://bad.example:8443/x")};
    main->didFailProvisionalNavigation(main->web(), error);
    ASSERT_EQ(webOf(*main).loadedHTML.size(), 1u);
    EXPECT_NE(webOf(*main).loadedHTML[0], config.offlineHTML);
    EXPECT_NE(webOf(*main).loadedHTML[0].find("안전하지 않은 연결입니다"), std::string::npos);
    EXPECT_NE(webOf(*main).loadedHTML[0].find(">bad.example</strong>"), std::string::npos);

    popup.didFailProvisionalNavigation(popup.web(), error);
    EXPECT_TRUE(webOf(popup).loadedHTML.empty());
    // Any other failure still shows the offline page, byte for byte.
    main->didFailProvisionalNavigation(main->web(), LoadError{39, "g-io-error-quark", ""});
    ASSERT_EQ(webOf(*main).loadedHTML.size(), 2u);
    EXPECT_EQ(webOf(*main).loadedHTML[1], config.offlineHTML);
}

TEST_F(BrowserLifecycleTest, EndedProcessShowsTheCrashPageOrReloadsOnceAfterAUserAction) {
    auto main = makeMain();
    FakeWebView& web = webOf(*main);
    const Url page = *Url::parse("https://quillbay.kr/write");
    // The first number is the time of the crash, the second that of the last user action. An
    // action at 98 is 2 seconds old and leads to a reload; one at 50 is too old and gives the
    // crash page. Clearing both lists first makes the counts cover one crash only.
    auto crash = [&](std::optional<double> lastAction) {
        web.loadedHTML.clear();
        web.loadedRequests.clear();
        main->webContentProcessDidTerminate(web, WebProcessTermination{100, lastAction});
    };
    auto commit = [&](const char* url) {
        web.currentURL = Url::parse(url);
        main->didCommitNavigation(web);
    };

    // No recent action: the crash page, whose link reloads the page shown.
    commit("https://quillbay.kr/write");
    crash(std::nullopt);
    ASSERT_EQ(web.loadedHTML.size(), 1u);
    EXPECT_NE(web.loadedHTML[0].find("<a href=\"https://quillbay.kr/write\""), std::string::npos);
    EXPECT_TRUE(web.loadedRequests.empty());
    crash(50);
    EXPECT_EQ(web.loadedHTML.size(), 1u);

    // Right after a click: reloaded at once; a second crash of that page shows the crash page.
    crash(98);
    ASSERT_EQ(web.loadedRequests.size(), 1u);
    EXPECT_EQ(web.loadedRequests[0].url, page);
    EXPECT_TRUE(web.loadedHTML.empty());
    // Committing the same address again does not renew its one reload, so a page that crashes on
    // every load cannot loop.
    commit("https://quillbay.kr/write");
    crash(99);
    EXPECT_TRUE(web.loadedRequests.empty());
    EXPECT_EQ(web.loadedHTML.size(), 1u);

    // Another page committed: it may be reloaded once again.
    commit("https://quillbay.kr/other");
    crash(99);
    EXPECT_EQ(web.loadedRequests.size(), 1u);

    // A page shown from a string is not reloaded: the crash page leads to the start page.
    commit("about:blank");
    crash(99);
    EXPECT_TRUE(web.loadedRequests.empty());
    ASSERT_EQ(web.loadedHTML.size(), 1u);
    EXPECT_NE(web.loadedHTML[0].find("<a href=\"https://quillbay.kr/\""), std::string::npos);
}

// Without a web page there is nothing to reload, and unlike the main window a popup gets no link
// to the start page.
TEST_F(BrowserLifecycleTest, PopupCrashPageHasNoButtonWithoutAWebPage) {
    auto main = makeMain();
    Browser& popup = openPopup(*main);
    webOf(popup).currentURL = Url::parse("about:blank");
    popup.webContentProcessDidTerminate(popup.web(), WebProcessTermination{10, std::nullopt});
    ASSERT_EQ(webOf(popup).loadedHTML.size(), 1u);
    EXPECT_EQ(webOf(popup).loadedHTML[0].find("<a"), std::string::npos);
    EXPECT_TRUE(webOf(*main).loadedHTML.empty());
}

}  // namespace
}  // namespace qb
