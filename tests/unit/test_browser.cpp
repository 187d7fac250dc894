/*
 * Calls a Browser's delegate callbacks as a web view or window would (navigation policy, new
 * windows, dialogs, downloads, commits, failures) and checks what reached the fakes: windows,
 * sheets, HTML loads and the workspace's list of opened addresses. Tests get a main window from
 * makeMain and popups from openPopup; the opener owns a popup through its popups list. Effects
 * pile up within a test, since the opened list keeps growing and a user action number can be used
 * up, so table rows may depend on the rows before them. Closing a popup unlists it at once but
 * frees it only when fake.mainQueue runs, so lifetime checks drain the queue first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/browser_fixture.h"

namespace qb {
namespace {

using fake::FakePlatform;
using fake::FakeWebView;
using fake::FakeWindow;

class BrowserTest : public fake::BrowserFixture {
protected:
    // A link click: each one a new user action.
    NavigationAction link(const char* url, TargetFrame frame = TargetFrame::Main) {
        // The counter goes up before use, so the first link carries 1. A 0 would mean no user
        // action, and a repeated number would look like the same click, which may hand out only
        // one address.
        return {Url::parse(url), frame, NavigationType::LinkActivated, ++userActions};
    }
    // Starts at zero for each test, because GoogleTest builds a new fixture object per test.
    std::uint64_t userActions = 0;
};

// A new Browser leaves its window hidden; showing it is a separate step. The Browser itself serves
// as window delegate, navigation delegate and UI delegate, so all three pointers must equal
// main.get().
TEST_F(BrowserTest, ConstructionBuildsAHiddenTitledWindowAroundTheWebView) {
    auto main = makeMain();
    FakeWindow& window = windowOf(*main);
    FakeWebView& web = webOf(*main);
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(window.windowTitle, "퀼베이");
    EXPECT_EQ(window.styleMask, 15u);
    EXPECT_EQ(window.rect, (Rect{0, 0, 1280, 860}));
    EXPECT_EQ(window.minSize, (Size{420, 400}));
    EXPECT_EQ(window.contentWebView(), &main->web());
    EXPECT_EQ(window.delegate, main.get());
    EXPECT_EQ(window.releasedWhenClosed, false);
    EXPECT_EQ(web.configuration, webConfiguration.get());
    EXPECT_EQ(web.frame, (Rect{0, 0, 0, 0}));
    EXPECT_EQ(web.navigationDelegate, main.get());
    EXPECT_EQ(web.uiDelegate, main.get());
    EXPECT_EQ(web.allowsBackForwardNavigationGestures, true);
    EXPECT_EQ(web.allowsMagnification, true);
    EXPECT_TRUE(main->popups.empty());
    // parent is a weak reference. For a main window it was never set, and an unset one also
    // reports expired.
    EXPECT_TRUE(main->parent.expired());

    // Popups differ from the main window in the back-forward swipe, which is off, while
    // magnification stays on in both.
    Browser& popup = openPopup(*main);
    EXPECT_EQ(webOf(popup).allowsBackForwardNavigationGestures, false);
    EXPECT_EQ(webOf(popup).allowsMagnification, true);
}

// A click to a foreign site in the main frame must do two things: cancel the load and pass the
// address to the workspace. Checking only the Cancel would miss a link that goes nowhere.
TEST_F(BrowserTest, ForeignLinkInMainWindowGoesToTheDefaultBrowser) {
    auto main = makeMain();
    EXPECT_EQ(main->decidePolicyForNavigationAction(main->web(), link("https://example.org/x")),
              NavigationActionPolicy::Cancel);
    EXPECT_EQ(fake.workspace.opened, std::vector<std::string>{"https://example.org/x"});

    // Not every other host is foreign: this one stays in the app. The next check loads the same
    // foreign address as above, but in a subframe, where it is allowed.
    EXPECT_EQ(main->decidePolicyForNavigationAction(main->web(), link("https://pay.toss.im/a")),
              NavigationActionPolicy::Allow);
    EXPECT_EQ(main->decidePolicyForNavigationAction(main->web(), link("https://example.org/x", TargetFrame::Sub)),
              NavigationActionPolicy::Allow);
    // Still one entry, so neither of the two allowed navigations was also handed out.
    EXPECT_EQ(fake.workspace.opened.size(), 1u);
}

// The address the main window would cancel is allowed here, because popups may follow other sites.
// A mail link has no page to show, so it is cancelled and handed out even from a popup.
TEST_F(BrowserTest, PopupsNavigateFreelyButMailLinksGoOut) {
    auto main = makeMain();
    Browser& popup = openPopup(*main);
    EXPECT_EQ(popup.decidePolicyForNavigationAction(popup.web(), link("https://example.org/x")),
              NavigationActionPolicy::Allow);
    EXPECT_EQ(popup.decidePolicyForNavigationAction(popup.web(), link("mailto:help@quillbay.kr")),
              NavigationActionPolicy::Cancel);
    EXPECT_EQ(fake.workspace.opened, std::vector<std::string>{"mailto:help@quillbay.kr"});
}

// The freedom of a popup depends on a living opener. Once parent has expired, the same foreign
// link that a popup may normally follow is cancelled.
TEST_F(BrowserTest, PopupWhoseOpenerIsGoneIsJudgedLikeTheMainWindow) {
    auto main = makeMain();
    Browser& outer = openPopup(*main);
    // openPopup returns a reference to an object owned by outer's popups list. Taking a shared_ptr
    // here lets the inner Browser outlive outer.
    std::shared_ptr<Browser> inner = openPopup(outer).shared_from_this();
    // Release the outer popup while keeping the inner one alive by hand.
    std::shared_ptr<Browser> keepInner = inner;
    // close() only takes outer off main's list; the queue run after it drops the last reference.
    // Without that run, parent would still lock and the assertion below would stop the test.
    windowOf(outer).close();
    fake.mainQueue.runUntilIdle();
    ASSERT_TRUE(keepInner->parent.expired());
    EXPECT_EQ(keepInner->decidePolicyForNavigationAction(keepInner->web(), link("https://example.org/x")),
              NavigationActionPolicy::Cancel);
}

// Covers three outcomes of one callback: an in-app link loads in the opener, a foreign link goes
// to the workspace, and a script's request opens a popup. Only the last returns a web view;
// nullptr tells the caller that no window was made.
TEST_F(BrowserTest, NewWindowRequestsLoadInPlaceGoOutOrOpenAPopup) {
    auto main = makeMain();
    fake::FakeWebViewConfiguration given;
    WindowFeatures none;

    // The in-app address ends up as a request on the opener's own web view, with the protocol
    // cache policy and a 60 second timeout.
    EXPECT_EQ(main->createWebView(main->web(), given, link("https://quillbay.kr/terms", TargetFrame::None), none),
              nullptr);
    ASSERT_EQ(webOf(*main).loadedRequests.size(), 1u);
    EXPECT_EQ(webOf(*main).loadedRequests[0].url.absoluteString(), "https://quillbay.kr/terms");
    EXPECT_EQ(webOf(*main).loadedRequests[0].cachePolicy, CachePolicy::UseProtocolCachePolicy);
    EXPECT_EQ(webOf(*main).loadedRequests[0].timeoutInterval, 60);

    EXPECT_EQ(main->createWebView(main->web(), given, link("https://example.org/", TargetFrame::None), none), nullptr);
    EXPECT_EQ(fake.workspace.opened, std::vector<std::string>{"https://example.org/"});
    EXPECT_TRUE(main->popups.empty());

    // The host is the same as in the link just handed out, but the type is Other instead of
    // LinkActivated. That difference alone turns the request into a popup.
    NavigationAction script{Url::parse("https://example.org/signin"), TargetFrame::None, NavigationType::Other};
    // Both requested sizes are below the window minimum of 420 by 400, so 300 by 200 grows to 420
    // by 400 in the rect check below.
    WebView* view = main->createWebView(main->web(), given, script, WindowFeatures{300.0, 200.0});
    ASSERT_EQ(main->popups.size(), 1u);
    Browser& popup = *main->popups[0];
    EXPECT_EQ(view, &popup.web());
    // Compared by address: the popup's web view must be built with the very configuration passed
    // to the callback, not with the fixture's shared one.
    EXPECT_EQ(webOf(popup).configuration, &given);
    EXPECT_EQ(popup.parent.lock(), main);
    EXPECT_EQ(windowOf(popup).rect, (Rect{0, 0, 420, 400}));
    // The order matters to the user: the window is centred before it is shown, so it does not jump
    // on screen.
    EXPECT_EQ(windowOf(popup).calls, (std::vector<std::string>{"center", "makeKeyAndOrderFront"}));
    EXPECT_EQ(fake.application.key, &popup.window());
}

// The middle popup is closed because that shows up removal by position: dropping the first or last
// entry by mistake would leave a wrong neighbour in the list.
TEST_F(BrowserTest, ClosingTheSecondOfThreePopupsKeepsTheOthersInOrder) {
    auto main = makeMain();
    Browser& first = openPopup(*main);
    Browser& second = openPopup(*main);
    Browser& third = openPopup(*main);
    // A weak reference, so the test can watch the popup's lifetime without prolonging it.
    std::weak_ptr<Browser> secondRef = second.shared_from_this();

    windowOf(second).close();
    ASSERT_EQ(main->popups.size(), 2u);
    EXPECT_EQ(main->popups[0].get(), &first);
    EXPECT_EQ(main->popups[1].get(), &third);
    // Released only once the close callback has returned.
    EXPECT_FALSE(secondRef.expired());
    // Runs the deferred release. Freeing the popup inside its own close would destroy the object
    // while its callback is still on the stack.
    fake.mainQueue.runUntilIdle();
    EXPECT_TRUE(secondRef.expired());
}

// Ownership forms a tree: inner is listed by outer and not by main, so main's count stays at 1
// both before and after inner closes.
TEST_F(BrowserTest, PopupOfAPopupBelongsToItsOpener) {
    auto main = makeMain();
    Browser& outer = openPopup(*main);
    Browser& inner = openPopup(outer);
    EXPECT_EQ(inner.parent.lock().get(), &outer);
    EXPECT_EQ(main->popups.size(), 1u);

    windowOf(inner).close();
    fake.mainQueue.runUntilIdle();
    EXPECT_TRUE(outer.popups.empty());
    EXPECT_EQ(main->popups.size(), 1u);
}

// Closing goes down the tree. When outer goes, its popups must have their windows closed too, or
// they would stay on screen with no owner.
TEST_F(BrowserTest, ClosingAPopupClosesItsOwnPopupsWindows) {
    auto main = makeMain();
    Browser& outer = openPopup(*main);
    Browser& inner = openPopup(outer);
    std::weak_ptr<Browser> innerRef = inner.shared_from_this();
    // The title gives the window a name in the fake's event log, so that its closing can be found
    // below as "close inner".
    inner.window().setTitle("inner");

    outer.webViewDidClose(outer.web());  // the page called window.close()
    // Checked before the queue runs: outer leaves the list at once, while the release of outer and
    // inner waits for the queue.
    EXPECT_TRUE(main->popups.empty());
    fake.mainQueue.runUntilIdle();
    EXPECT_TRUE(innerRef.expired());
    EXPECT_NE(std::find(fake.events.begin(), fake.events.end(), "close inner"), fake.events.end());
    // The one window left is main's, so both popup windows are gone from the application.
    EXPECT_EQ(fake.application.windows.size(), 1u);
}

// The same callback that closes a popup does nothing here, so a script in the main page cannot
// take the app's window away.
TEST_F(BrowserTest, MainWindowIgnoresItsPagesClose) {
    auto main = makeMain();
    // Windows start hidden, so without this the visible check below would fail whatever
    // webViewDidClose does.
    main->window().makeKeyAndOrderFront();
    main->webViewDidClose(main->web());
    EXPECT_TRUE(windowOf(*main).visible);
    EXPECT_EQ(windowOf(*main).closeCount, 0);
    // Draining the queue would reveal a close or release that was merely put off.
    fake.mainQueue.runUntilIdle();
    EXPECT_EQ(fake.application.windows.size(), 1u);
}

// The rows run on one window and build on each other. The first two leave the initial title, the
// third sets a new one, and the last has an empty title after it, which must keep the third row's
// title and not fall back to the initial one.
TEST_F(BrowserTest, FinishedLoadCopiesANonEmptyTitle) {
    auto main = makeMain();
    Browser& popup = openPopup(*main);
    struct Case {
        std::optional<std::string> title;
        std::string expected;
    } cases[] = {{std::nullopt, "퀼베이"}, {"", "퀼베이"}, {"결제", "결제"}, {"", "결제"}};
    for (const Case& c : cases) {
        webOf(*main).currentTitle = c.title;
        main->didFinishNavigation(main->web());
        EXPECT_EQ(windowOf(*main).windowTitle, c.expected);
    }
    // A popup takes its title from its own page, and the main window's title stays as the last row
    // left it.
    webOf(popup).currentTitle = "로그인";
    popup.didFinishNavigation(popup.web());
    EXPECT_EQ(windowOf(popup).windowTitle, "로그인");
    EXPECT_EQ(windowOf(*main).windowTitle, "결제");
}

// The bar appears for pages outside the app's own site and is worked out again at each commit. A
// plain http page shows its host, false and a warning text; an https page on another host shows
// its host, true and no text.
TEST_F(BrowserTest, EachCommittedPageSetsTheOriginBarOfItsOwnWindow) {
    auto main = makeMain();
    Browser& popup = openPopup(*main);
    struct Step {
        Browser* browser;
        const char* url;  // nullptr: a page shown from a string
        // nullopt means the window has no bar. The last two steps expect it in windows where an
        // earlier step set a bar, which proves that the bar is cleared and not just left unset.
        std::optional<OriginBarContent> expected;
    };
    const Step steps[] = {
        {main.get(), "https://quillbay.kr/", std::nullopt},
        {main.get(), "http://pay.example/redirected", OriginBarContent{"pay.example", false, "안전하지 않음"}},
        {&popup, "https://pay.toss.im/checkout", OriginBarContent{"pay.toss.im", true, ""}},
        {main.get(), nullptr, std::nullopt},
        {&popup, "https://quillbay.kr/paid", std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.url ? step.url : "(string)");
        // A page shown from a string has no address of its own, so the view reports about:blank
        // for it.
        webOf(*step.browser).currentURL = step.url ? Url::parse(step.url) : Url::parse("about:blank");
        step.browser->didCommitNavigation(step.browser->web());
        EXPECT_EQ(windowOf(*step.browser).originBar, step.expected);
    }
}

// Two codes in the table leave the window as it is; the others, 0 included, bring up the offline
// page. A popup shows nothing even for code 39, which does bring the page up in the main window.
TEST_F(BrowserTest, ProvisionalFailureShowsTheOfflinePageOnlyInTheMainWindow) {
    auto main = makeMain();
    Browser& popup = openPopup(*main);
    struct Case {
        long code;
        bool offline;
    } cases[] = {{-999, false}, {102, false}, {39, true}, {-1009, true}, {0, true}};
    for (const Case& c : cases) {
        // Emptied for each row, so the size below counts only this row's load.
        webOf(*main).loadedHTML.clear();
        // These errors carry no failing address, so the page arrives as plain HTML. The next test
        // sets failingURL and gets an alternate page tied to that address instead.
        main->didFailProvisionalNavigation(main->web(), LoadError{c.code, "any", ""});
        EXPECT_EQ(webOf(*main).loadedHTML.size(), c.offline ? 1u : 0u) << c.code;
        if (c.offline) {
            EXPECT_EQ(webOf(*main).loadedHTML[0], config.offlineHTML);
        }
    }
    popup.didFailProvisionalNavigation(popup.web(), LoadError{39, "g-io-error-quark", ""});
    EXPECT_TRUE(webOf(popup).loadedHTML.empty());
}

// The offline page stands in for the address that failed: history keeps it,
// the window takes the product's name, and the address is loaded again once
// when the network comes back.
TEST_F(BrowserTest, OfflinePageStandsInForTheFailedAddressAndReloadsOnceWhenTheNetworkIsBack) {
    auto main = makeMain();
    FakeWebView& web = webOf(*main);
    // Gives the window a page title first; otherwise the later return to the product name could
    // not be told from a title that never changed.
    web.currentTitle = "글쓰기";
    main->didFinishNavigation(main->web());
    ASSERT_EQ(windowOf(*main).windowTitle, "글쓰기");

    LoadError refused{-1, "g-io-error-quark", "Connection refused"};
    // With an address on the error, the offline HTML goes to alternateHTML together with that
    // address, and loadedHTML stays empty.
    refused.failingURL = Url::parse("https://quillbay.kr/write");
    main->didFailProvisionalNavigation(main->web(), refused);
    ASSERT_EQ(web.alternateHTML.size(), 1u);
    EXPECT_EQ(web.alternateHTML[0].html, config.offlineHTML);
    EXPECT_EQ(web.alternateHTML[0].url, "https://quillbay.kr/write");
    EXPECT_TRUE(web.loadedHTML.empty());
    EXPECT_EQ(windowOf(*main).windowTitle, "퀼베이");
    // The offline page commits at the failed address and is still up.
    web.currentURL = Url::parse("https://quillbay.kr/write");
    main->didCommitNavigation(main->web());

    // The offline page is still the committed one, so the network's return reloads the address:
    // reloadCount goes from 0 to 1.
    fake.networkMonitor.becameAvailable();
    EXPECT_EQ(web.reloadCount, 1);
    // The reload fails again: the offline page again, and no second reload.
    main->didFailProvisionalNavigation(main->web(), refused);
    main->didCommitNavigation(main->web());
    fake.networkMonitor.becameAvailable();
    // The one reload for this address is used up, so a network that keeps coming and going cannot
    // cause an endless chain of reloads. The offline page itself was still shown a second time.
    EXPECT_EQ(web.reloadCount, 1);
    EXPECT_EQ(web.alternateHTML.size(), 2u);

    // Another page shows; the network coming back is no cause to reload it.
    web.currentURL = Url::parse("https://quillbay.kr/");
    main->didCommitNavigation(main->web());
    fake.networkMonitor.becameAvailable();
    EXPECT_EQ(web.reloadCount, 1);
}

// An empty message still shows a sheet. The alert names no buttons and has no text field, so the
// platform supplies its default button.
TEST_F(BrowserTest, AlertIsASheetOnItsOwnWindowWithTheDefaultButton) {
    auto main = makeMain();
    Browser& popup = openPopup(*main);
    // The page's script stays blocked until this callback runs, so it must run after the answer
    // and not when the sheet goes up.
    bool resumed = false;
    popup.runJavaScriptAlertPanel(popup.web(), "", [&] { resumed = true; });
    ASSERT_EQ(fake.application.sheets.size(), 1u);
    EXPECT_EQ(fake.application.sheets[0].window, &popup.window());
    EXPECT_EQ(fake.application.sheets[0].alert.messageText, "");
    EXPECT_TRUE(fake.application.sheets[0].alert.buttons.empty());
    EXPECT_FALSE(fake.application.sheets[0].alert.accessoryTextField.has_value());
    EXPECT_FALSE(resumed);
    fake.application.answerSheet(kAlertFirstButtonReturn);
    EXPECT_TRUE(resumed);
}

// The third response matches neither button, as when a sheet ends some other way. It counts as a
// refusal, so nothing but the first button can confirm.
TEST_F(BrowserTest, ConfirmAnswersTrueOnlyForTheFirstButton) {
    auto main = makeMain();
    for (auto [response, expected] : {std::pair{kAlertFirstButtonReturn, true},
                                      std::pair{kAlertSecondButtonReturn, false}, std::pair{-1000L, false}}) {
        std::optional<bool> answer;
        main->runJavaScriptConfirmPanel(main->web(), "삭제할까요?", [&](bool ok) { answer = ok; });
        ASSERT_EQ(fake.application.sheets.size(), 1u);
        EXPECT_EQ(fake.application.sheets[0].alert.buttons, (std::vector<std::string>{"확인", "취소"}));
        EXPECT_EQ(fake.application.sheets[0].alert.messageText, "삭제할까요?");
        fake.application.answerSheet(response);
        EXPECT_EQ(answer, expected);
    }
}

// An accepted empty field gives an empty string, while Cancel gives nullopt even though the field
// holds text. A missing default text is shown as an empty field.
TEST_F(BrowserTest, PromptReturnsTheFieldTextOrNothing) {
    auto main = makeMain();
    struct Case {
        std::optional<std::string> defaultText;
        std::string shownField;
        ModalResponse response;
        std::string typed;
        std::optional<std::string> expected;
    } cases[] = {
        {std::nullopt, "", kAlertFirstButtonReturn, "", std::string("")},
        {"홍길동", "홍길동", kAlertFirstButtonReturn, "홍길동 님", std::string("홍길동 님")},
        {"홍길동", "홍길동", kAlertSecondButtonReturn, "홍길동", std::nullopt},
    };
    for (const Case& c : cases) {
        // The outer optional tells whether the callback ran at all, the inner one whether the user
        // gave a text. With a single optional, a callback that never ran would look like a
        // cancelled prompt.
        std::optional<std::optional<std::string>> answer;
        main->runJavaScriptTextInputPanel(main->web(), "이름?", c.defaultText,
                                          [&](std::optional<std::string> text) { answer = text; });
        ASSERT_EQ(fake.application.sheets.size(), 1u);
        EXPECT_EQ(fake.application.sheets[0].alert.accessoryTextField, c.shownField);
        EXPECT_EQ(fake.application.sheets[0].alert.buttons, (std::vector<std::string>{"확인", "취소"}));
        fake.application.answerSheet(c.response, c.typed);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.expected);
    }
}

// The steps trace one page. The second dialog follows at once and gets the check box; after a wait
// of the limit plus one second the third does not; the fourth follows closely again and is ticked.
// From then on dialogs are refused, and 30 seconds of waiting do not lift that. Only the commit
// after the prompt does, so the last confirm shows again, without a box.
TEST_F(BrowserTest, ClosePageDialogsOfferToStopAndStoppedOnesAnswerCancelledUntilANewPage) {
    auto main = makeMain();
    const std::string box = "이 페이지에서 대화상자를 더 이상 표시하지 않음";
    // (what the page asks, whether a sheet shows, its check box, how the user ends it, the page's answer)
    struct Step {
        const char* kind;
        bool shown;
        bool offersBox;
        bool tick;
        // For an alert, true just means its callback ran. For a prompt it means a text came back,
        // so false stands for a cancelled one.
        bool answer;
        double waitAfter;  // seconds that pass before the next step
        bool navigateAfter;
    } steps[] = {
        {"confirm", true, false, false, true, 0, false},
        {"confirm", true, true, false, true, DialogThrottle::kCloseFollowSeconds + 1, false},
        {"confirm", true, false, false, true, 0, false},
        {"alert", true, true, true, true, 0, false},
        {"confirm", false, false, false, false, 30, false},
        {"prompt", false, false, false, false, 0, true},
        {"confirm", true, false, false, true, 0, false},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        std::optional<bool> answer;
        if (std::string(step.kind) == "confirm") {
            main->runJavaScriptConfirmPanel(main->web(), "?", [&](bool ok) { answer = ok; });
        } else if (std::string(step.kind) == "alert") {
            main->runJavaScriptAlertPanel(main->web(), "!", [&] { answer = true; });
        } else {
            main->runJavaScriptTextInputPanel(main->web(), "?", std::nullopt,
                                              [&](std::optional<std::string> text) { answer = text.has_value(); });
        }
        // A stopped dialog shows no sheet, yet its callback must still run before the panel call
        // returns, or the page's script would hang. The answer check further down relies on that,
        // as nothing answers a sheet in those steps.
        ASSERT_EQ(fake.application.sheets.size(), step.shown ? 1u : 0u);
        if (step.shown) {
            EXPECT_EQ(fake.application.sheets[0].alert.suppressionCheckbox,
                      step.offersBox ? std::optional<std::string>(box) : std::nullopt);
            EXPECT_FALSE(answer.has_value());
            fake.application.answerSheet(kAlertFirstButtonReturn, "", step.tick);
        }
        EXPECT_EQ(answer, step.answer);
        // Moves the fake's time forward, so the test checks the gap between dialogs without really
        // waiting.
        fake.mainQueue.advance(step.waitAfter);
        if (step.navigateAfter) main->didCommitNavigation(main->web());
    }
}

// The second argument is the number of the user action behind the print, with 0 for none. Print
// dialogs share the page's dialog limit, so stopping the page's dialogs stops printing too.
TEST_F(BrowserTest, APagesPrintDialogCountsAsItsDialogAndNeedsAUserAction) {
    auto main = makeMain();
    // The window's first print needs no user action; the next one does.
    EXPECT_TRUE(main->shouldRunPrintPanel(main->web(), 0));
    // Reports the end of the print dialog. Being recent, that end is what makes the alert below
    // offer the check box.
    main->printPanelDidEnd(main->web());
    EXPECT_FALSE(main->shouldRunPrintPanel(main->web(), 0));
    // A dialog right after the print dialog offers to stop the page's dialogs.
    main->runJavaScriptAlertPanel(main->web(), "!", [] {});
    ASSERT_EQ(fake.application.sheets.size(), 1u);
    EXPECT_TRUE(fake.application.sheets[0].alert.suppressionCheckbox.has_value());
    fake.application.answerSheet(kAlertFirstButtonReturn, "", /*suppressionChecked=*/true);
    // Stopped: not even a click prints.
    EXPECT_FALSE(main->shouldRunPrintPanel(main->web(), 7));
    // A new page lifts the stop. Action 7 then prints once, since the refusal before the commit
    // did not use it up, and the second try with 7 fails.
    main->didCommitNavigation(main->web());
    EXPECT_TRUE(main->shouldRunPrintPanel(main->web(), 7));
    EXPECT_FALSE(main->shouldRunPrintPanel(main->web(), 7));
}

// An in-app file is saved, and so is a foreign one in a popup. A foreign file in the main window
// is cancelled and its address handed out, but only with an unused user action: action 2 sends out
// a.pdf, then b.pdf with the same number goes nowhere. The file: address is cancelled without
// being handed out.
TEST_F(BrowserTest, DownloadsSaveInAppAndInPopupsAndForeignOnesInTheMainWindowGoOutOncePerAction) {
    auto main = makeMain();
    Browser& popup = openPopup(*main);
    struct Case {
        Browser* browser;
        const char* url;
        std::uint64_t userAction;
        DownloadPolicy policy;
        // The whole list so far, not just this row's addition, so an unwanted hand-off shows up in
        // any later row too.
        std::vector<std::string> opened;  // what the handler has after the request
    } cases[] = {
        {main.get(), "https://quillbay.kr/files/a.pdf", 1, DownloadPolicy::Save, {}},
        {main.get(), "https://example.org/a.pdf", 0, DownloadPolicy::Cancel, {}},
        {main.get(), "https://example.org/a.pdf", 2, DownloadPolicy::Cancel, {"https://example.org/a.pdf"}},
        {main.get(), "https://example.org/b.pdf", 2, DownloadPolicy::Cancel, {"https://example.org/a.pdf"}},
        {&popup, "https://example.org/receipt.pdf", 3, DownloadPolicy::Save, {"https://example.org/a.pdf"}},
        {main.get(), "file:///etc/passwd", 4, DownloadPolicy::Cancel, {"https://example.org/a.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Unset until the callback runs. It is read right after the call, so the decision has to
        // be made at once.
        std::optional<DownloadPolicy> policy;
        c.browser->decideDownload(DownloadRequest{Url::parse(c.url), c.userAction},
                                  [&](DownloadPolicy answer) { policy = answer; });
        EXPECT_EQ(policy, c.policy);
        EXPECT_EQ(fake.workspace.opened, c.opened);
    }
}

// Web, mail and telephone links go straight out, an unknown scheme asks first, and schemes such as
// javascript:, data: and file: are dropped silently. The dropped ones have fresh action numbers,
// so the scheme is the cause; the mail row fails only because the tel link before it used action
// 2.
TEST_F(BrowserTest, HandOffsDependOnTheSchemeAndTakeOneUserActionEach) {
    auto main = makeMain();
    fake::FakeWebViewConfiguration given;
    // (URL, user action behind it (0: none), through a new-window request, what reaches the handler, asked)
    struct Case {
        const char* url;
        std::uint64_t userAction;
        bool newWindow;
        bool handedOut;
        bool asked;
    } cases[] = {
        {"https://example.org/a", 1, false, true, false},
        {"https://example.org/b", 1, false, false, false},  // the same click again
        {"tel:+82-2-1234", 0, false, false, false},         // no user action
        {"tel:+82-2-1234", 2, false, true, false},
        {"mailto:a@b.test", 2, true, false, false},
        {"javascript:alert(1)", 3, true, false, false},
        {"data:text/html,x", 4, true, false, false},
        {"about:blank", 5, true, false, false},
        {"view-source:https://quillbay.kr/", 6, true, false, false},
        {"file:///etc/passwd", 7, true, false, false},
        {"blob:https://example.org/1", 8, true, false, false},
        {"x-custom://run?cmd=1", 9, true, false, true},
        {"x-custom://run?cmd=2", 9, true, false, false},  // a storm from one click: no second question
        {"kakaotalk://open", 0, true, false, false},
        {"https://example.org/c", 10, true, true, false},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The target frame matches the callback: a request without a frame goes through
        // createWebView, and one for the main frame through the navigation policy.
        NavigationAction action{Url::parse(c.url), c.newWindow ? TargetFrame::None : TargetFrame::Main,
                                NavigationType::LinkActivated, c.userAction};
        // An address that failed to parse would be refused for that reason, and the row would pass
        // without testing its scheme.
        ASSERT_TRUE(action.url.has_value());
        if (c.newWindow) {
            EXPECT_EQ(main->createWebView(main->web(), given, action, {}), nullptr);
        } else {
            EXPECT_EQ(main->decidePolicyForNavigationAction(main->web(), action), NavigationActionPolicy::Cancel);
        }
        if (c.handedOut) expected.push_back(c.url);
        // Also checked while the question is up, so a custom scheme must not leave before the user
        // answers.
        EXPECT_EQ(fake.workspace.opened, expected);
        ASSERT_EQ(fake.application.sheets.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const Alert& alert = fake.application.sheets[0].alert;
            EXPECT_EQ(fake.application.sheets[0].window, &main->window());
            EXPECT_EQ(alert.messageText, "외부 프로그램에서 여시겠습니까?");
            EXPECT_EQ(alert.informativeText, "x-custom");
            EXPECT_EQ(alert.buttons, (std::vector<std::string>{"열기", "취소"}));
            EXPECT_EQ(alert.defaultButton, std::optional<std::size_t>(1));
            // Declining hands nothing out, yet the question used up action 9: the next row repeats
            // that number and gets no second question.
            fake.application.answerSheet(kAlertSecondButtonReturn);
            EXPECT_EQ(fake.workspace.opened, expected);
        }
    }
    // No link click in the table opened a popup, not even the refused new-window requests.
    EXPECT_TRUE(main->popups.empty());
}

// The context menu's "open in browser": web, mail and telephone links only,
// never a question, once per choice, from the main window and popups alike.
TEST_F(BrowserTest, ContextMenuLinkGoesOutThroughTheHandOffGate) {
    auto main = makeMain();
    Browser& popup = openPopup(*main);
    struct Case {
        const char* url;
        bool fromPopup;
        // Counted for each window separately: the popup's telephone link goes out with action 1
        // although the main window has already used its own action 1.
        std::uint64_t userAction;
        bool handedOut;
    } cases[] = {
        {"https://example.org/a", false, 1, true}, {"https://example.org/b", false, 1, false},  // the same choice again
        {"mailto:a@b.test", false, 2, true},       {"tel:+82-2-1234", true, 1, true},
        {"http://example.org/c", true, 0, false},  // no user action
        {"x-custom://run", false, 3, false},       // would need a question: not from the menu
        {"javascript:alert(1)", false, 4, false},  {"file:///etc/passwd", false, 5, false},
        {"https://example.org/d", false, 6, true},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Browser& browser = c.fromPopup ? popup : *main;
        browser.openLinkInBrowser(browser.web(), *Url::parse(c.url), c.userAction);
        if (c.handedOut) expected.push_back(c.url);
        EXPECT_EQ(fake.workspace.opened, expected);
        // Here the custom scheme is dropped and not asked about, unlike a click on the same kind
        // of link in the page.
        EXPECT_TRUE(fake.application.sheets.empty());
    }
    // Nothing was loaded in either window.
    EXPECT_TRUE(webOf(*main).loadedRequests.empty());
    EXPECT_TRUE(webOf(popup).loadedRequests.empty());
}

TEST_F(BrowserTest, AnsweringOpenHandsTheOtherSchemeOut) {
    auto main = makeMain();
    fake::FakeWebViewConfiguration given;
    NavigationAction action{Url::parse("ispmobile://TID=1"), TargetFrame::None, NavigationType::LinkActivated, 1};
    main->createWebView(main->web(), given, action, {});
    ASSERT_EQ(fake.application.sheets.size(), 1u);
    // The address is held back while the question is open; the first button then releases it.
    EXPECT_TRUE(fake.workspace.opened.empty());
    fake.application.answerSheet(kAlertFirstButtonReturn);
    EXPECT_EQ(fake.workspace.opened, std::vector<std::string>{"ispmobile://TID=1"});
}

// A question stays while its site's pages follow one another, and goes,
// unanswered and handing nothing out, when another site's page commits.
TEST_F(BrowserTest, AHandOffQuestionGoesWhenAnotherSitesPageCommits) {
    struct Case {
        const char* asking;     // the page whose link asked, nullptr for none
        // Set on the view without a commit, as happens while a load is under way. The asking site
        // must be taken from the last committed page, or the pending site would pass for the asker
        // and its own commit would keep the question up.
        const char* pending;    // the address the view reports for a load still pending, if any
        const char* committed;  // the page that commits while the question is up
        // What counts is the host: a new path or a change from https to http keeps the question,
        // while the parent domain example.kr or about:blank ends it. A question asked before any
        // page committed goes with the first commit.
        bool kept;
    } cases[] = {
        {"https://pay.example.kr/start", nullptr, "https://pay.example.kr/waiting", true},
        {"https://pay.example.kr/start", nullptr, "http://pay.example.kr/start", true},
        {"https://pay.example.kr/start", nullptr, "https://evil.example/", false},
        {"https://pay.example.kr/start", nullptr, "https://example.kr/", false},
        {"https://pay.example.kr/start", nullptr, "about:blank", false},
        {nullptr, nullptr, "https://pay.example.kr/", false},
        // Asked on the page shown while another site's load was pending: that site is not the asker.
        {"https://pay.example.kr/start", "https://evil.example/", "https://evil.example/", false},
    };
    std::uint64_t userAction = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.committed);
        // A new Browser for each row, so no committed page carries over. The fakes are shared
        // between rows, though, which is why the opened list is cleared at the end of the loop.
        auto main = makeMain();
        auto& web = webOf(*main);
        if (c.asking) {
            web.currentURL = Url::parse(c.asking);
            main->didCommitNavigation(web);
        }
        if (c.pending) web.currentURL = Url::parse(c.pending);
        NavigationAction action{Url::parse("ispmobile://TID=1"), TargetFrame::Main, NavigationType::LinkActivated,
                                ++userAction};
        main->decidePolicyForNavigationAction(web, action);
        ASSERT_EQ(fake.application.sheets.size(), 1u);

        web.currentURL = Url::parse(c.committed);
        main->didCommitNavigation(web);
        ASSERT_EQ(fake.application.sheets.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            fake.application.answerSheet(kAlertFirstButtonReturn);
            EXPECT_EQ(fake.workspace.opened, std::vector<std::string>{"ispmobile://TID=1"});
        } else {
            // The last ended sheet must be the hand-off question itself, which shows that it was
            // taken down and not merely lost from the list.
            EXPECT_EQ(fake.application.endedSheets.back().messageText, "외부 프로그램에서 여시겠습니까?");
            EXPECT_TRUE(fake.workspace.opened.empty());
        }
        fake.workspace.opened.clear();
    }
}

}  // namespace
}  // namespace qb
