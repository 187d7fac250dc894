/*
 * Drives a Browser through permission requests and page notifications on a fake platform, with a
 * SitePermissionStore that writes to the fake file manager. A request enters through
 * decidePermission; if a question is needed it waits in fake.application.sheets until answerSheet
 * delivers a response, and then the page's callback receives a bool. The tests compare those bools
 * with the store's file and with the engine's list of origins allowed to notify. sheets holds
 * questions still open, while alerts keeps those already answered too, so an unchanged alerts size
 * shows that nothing was asked.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/browser_fixture.h"

namespace qb {
namespace {

using fake::FakePlatform;
using fake::FakeWindow;

// The Browser asks on its window, keeps the answer, and shows allowed pages'
// notifications on the desktop.
class BrowserPermissionsTest : public fake::BrowserFixture {
protected:
    // Members are initialised in the order they stand: the store needs storePath, and makeBrowser
    // needs the store's address. Destruction runs the other way, so the fixture lets go of its
    // Browser before the store dies.
    std::string storePath = fake.fileManager.temporaryDirectory() + "/data/quillbay/site-permissions.json";
    SitePermissionStore store{fake.fileManager, fake.webEngine, storePath};
    std::shared_ptr<Browser> browser = makeBrowser();

    // Each call gives another Browser on the one store, which is how a test shows that an answer
    // given in one window holds in the next.
    std::shared_ptr<Browser> makeBrowser() {
        auto made = makeMain(Rect{0, 0, 800, 600});
        made->setSitePermissions(&store);
        return made;
    }
    // Has no trailing slash, because tests append paths to it and compare it as it stands with the
    // engine's allowed origins.
    std::string origin() const { return "https://" + config.kHost; }
    PermissionRequest request(PermissionKind kind, const std::string& from) {
        return PermissionRequest{kind, Url::parse(from)};
    }
    // Asks, and records each answer the page gets.
    void ask(Browser& who, const PermissionRequest& asked, std::vector<bool>& answers) {
        // The callback may run long after this returns, when the sheet is answered, so the answers
        // vector must outlive the open question. Values are added in the order the callbacks run.
        who.decidePermission(who.web(), asked, [&answers](bool allowed) { answers.push_back(allowed); });
    }
};

TEST_F(BrowserPermissionsTest, AnInAppPageIsAskedOnceAndTheAnswerIsKept) {
    struct Case {
        ModalResponse response;
        bool allowed;
        const char* stored;
    };
    const Case cases[] = {
        {kAlertFirstButtonReturn, true, "\"notifications\": \"allow\""},
        {kAlertSecondButtonReturn, false, "\"notifications\": \"deny\""},
    };
    for (const Case& c : cases) {
        // Both resets are needed between cases: a kept answer would decide the second case without
        // a sheet, and old alerts would spoil the count of one at the end of the loop.
        store.forgetAll();
        fake.application.alerts.clear();
        std::vector<bool> answers;
        ask(*browser, request(PermissionKind::notifications, origin() + "/inbox"), answers);
        ASSERT_EQ(fake.application.sheets.size(), 1u);
        // A reference into the list of open sheets, so everything about the sheet is checked
        // before answerSheet takes it out.
        const fake::PendingSheet& sheet = fake.application.sheets.front();
        EXPECT_EQ(sheet.window, &browser->window());
        EXPECT_EQ(sheet.alert.messageText, config.kHost + "에서 알림을 보내려고 합니다.");
        EXPECT_EQ(sheet.alert.buttons, (std::vector<std::string>{"허용", "차단"}));
        EXPECT_EQ(sheet.alert.defaultButton, std::optional<std::size_t>(1));
        // Asking alone decides nothing: the page hears no answer while the sheet is open.
        EXPECT_TRUE(answers.empty());
        fake.application.answerSheet(c.response);
        EXPECT_EQ(answers, std::vector<bool>{c.allowed});
        // The file is already written once the callback has run. Only the one key and value are
        // searched for, which leaves the rest of the layout free.
        const auto text = fake.fileManager.contentsAtPath(storePath);
        ASSERT_TRUE(text.has_value());
        EXPECT_NE(text->find(c.stored), std::string::npos) << *text;
        // The engine is told the bare origin although the page asked from /inbox. A denial leaves
        // its list empty.
        EXPECT_EQ(fake.webEngine.allowedNotificationOrigins,
                  c.allowed ? std::vector<std::string>{origin()} : std::vector<std::string>{});

        // Asked again, by this window or another: answered without a question.
        auto other = makeBrowser();
        // Asks from the origin without /inbox and from a second Browser, so the answer must be
        // kept per origin and outside the window. The callback runs before decidePermission
        // returns: answers grows from one value to two with no sheet to answer.
        ask(*other, request(PermissionKind::notifications, origin()), answers);
        EXPECT_EQ(answers, (std::vector<bool>{c.allowed, c.allowed}));
        EXPECT_TRUE(fake.application.sheets.empty());
        EXPECT_EQ(fake.application.alerts.size(), 1u);
    }
}

TEST_F(BrowserPermissionsTest, OtherHostsAndUnknownFramesAreDeniedWithoutAQuestion) {
    // The second address differs from the service's in its scheme alone, so a matching host is not
    // enough. The last stands for a frame whose address is unknown.
    const std::optional<std::string> asked[] = {"https://evil.example", "http://" + config.kHost, std::nullopt};
    std::vector<bool> answers;
    for (const auto& from : asked) {
        PermissionRequest denied{PermissionKind::geolocation, from ? Url::parse(*from) : std::nullopt};
        ask(*browser, denied, answers);
    }
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(fake.application.alerts.empty());
    // Without a store nothing is granted either.
    auto bare = std::make_shared<Browser>(platform, config, *webConfiguration, Rect{0, 0, 800, 600}, false);
    // This Browser never got setSitePermissions, so even the service's own origin is refused, and
    // at once.
    ask(*bare, request(PermissionKind::notifications, origin()), answers);
    EXPECT_EQ(answers.back(), false);
    EXPECT_TRUE(fake.application.alerts.empty());
}

TEST_F(BrowserPermissionsTest, APageReadsWhatItsRequestsWouldGetWithoutAQuestion) {
    const std::string page = origin() + "/inbox";
    std::vector<bool> answers;
    // Each question is answered before the next is asked, so every answerSheet call has just one
    // sheet to go to. This leaves notifications and camera allowed and geolocation denied for the
    // table below.
    ask(*browser, request(PermissionKind::notifications, page), answers);
    fake.application.answerSheet(kAlertFirstButtonReturn);
    ask(*browser, request(PermissionKind::geolocation, page), answers);
    fake.application.answerSheet(kAlertSecondButtonReturn);
    ask(*browser, request(PermissionKind::camera, page), answers);
    fake.application.answerSheet(kAlertFirstButtonReturn);
    ASSERT_EQ(answers, (std::vector<bool>{true, false, true}));
    // Taken after the three real questions; the same count after the loop shows that reading a
    // state asks nothing.
    const std::size_t asked = fake.application.alerts.size();

    struct Case {
        PermissionKind kind;
        std::optional<std::string> from;
        // The origin reported along with the query, apart from the page's address in from. Without
        // one, the page's address decides alone; with one, both must belong to the service.
        std::optional<std::string> reported;
        PermissionState state;
    };
    // An answer covers its own kind: camera was allowed, yet microphone still reads prompt. Prompt
    // is kept for requests that would really raise a question, so places that are refused outright
    // read denied. The text "null" is how browsers write an origin that cannot be named, such as
    // that of a sandboxed frame.
    const Case cases[] = {
        {PermissionKind::notifications, page, std::nullopt, PermissionState::granted},
        {PermissionKind::notifications, page, origin(), PermissionState::granted},
        {PermissionKind::geolocation, page, origin(), PermissionState::denied},
        {PermissionKind::camera, page, origin(), PermissionState::granted},
        // Asked about once the page asks.
        {PermissionKind::microphone, page, origin(), PermissionState::prompt},
        // Another site's page, a foreign frame in ours, a page not over https, no page.
        {PermissionKind::notifications, "https://evil.example/", std::nullopt, PermissionState::denied},
        {PermissionKind::notifications, page, "https://evil.example", PermissionState::denied},
        {PermissionKind::notifications, page, "null", PermissionState::denied},
        {PermissionKind::notifications, "http://" + config.kHost + "/", std::nullopt, PermissionState::denied},
        {PermissionKind::notifications, std::nullopt, std::nullopt, PermissionState::denied},
    };
    for (const Case& c : cases) {
        PermissionRequest query{c.kind, c.from ? Url::parse(*c.from) : std::nullopt, c.reported};
        EXPECT_EQ(browser->permissionState(browser->web(), query), c.state)
            << c.from.value_or("-") << " " << c.reported.value_or("-");
    }
    EXPECT_EQ(fake.application.alerts.size(), asked);
    EXPECT_TRUE(fake.application.sheets.empty());

    // With no store a request would be refused, so the state must read denied and not prompt.
    auto bare = std::make_shared<Browser>(platform, config, *webConfiguration, Rect{0, 0, 800, 600}, false);
    EXPECT_EQ(bare->permissionState(bare->web(), request(PermissionKind::notifications, page)),
              PermissionState::denied);
}

TEST_F(BrowserPermissionsTest, RequestsWaitingOnOneQuestionShareItsAnswer) {
    std::vector<bool> answers;
    // The first two requests have the same kind and origin and differ only in path, so they join
    // one sheet. The clipboard request needs its own, which makes two sheets for three requests.
    ask(*browser, request(PermissionKind::cameraAndMicrophone, origin()), answers);
    ask(*browser, request(PermissionKind::cameraAndMicrophone, origin() + "/again"), answers);
    ask(*browser, request(PermissionKind::clipboardRead, origin()), answers);
    EXPECT_EQ(fake.application.sheets.size(), 2u);
    // Sheets are answered oldest first: this one response settles both waiting camera requests,
    // and the next settles the clipboard.
    fake.application.answerSheet(kAlertFirstButtonReturn);
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    fake.application.answerSheet(kAlertSecondButtonReturn);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
    // The answer for camera and microphone together also covers the microphone alone. The last
    // value was false, so a true at the end can only come from this request.
    ask(*browser, request(PermissionKind::microphone, origin()), answers);
    EXPECT_EQ(answers.back(), true);
}

TEST_F(BrowserPermissionsTest, APageGetsFewBoundedNotifications) {
    std::vector<bool> answers;
    ask(*browser, request(PermissionKind::notifications, origin()), answers);
    fake.application.answerSheet(kAlertFirstButtonReturn);
    const std::string huge(1 << 20, 'x');
    std::string body;
    // Each of these syllables takes three bytes in UTF-8, so the body is 1500 characters but 4500
    // bytes.
    for (int i = 0; i < 1500; ++i) body += "본";
    int shown = 0;
    for (int i = 0; i < 1001; ++i) {
        // The last field is the notification's time in seconds. The flood runs from 100.0 to
        // 101.0, so all 1001 fall within one second and the test needs no real waiting.
        const PageNotification flood{huge, body, Url::parse(origin()), 100.0 + i * 0.001};
        // The result tests true when the notification was shown and false when it was dropped.
        if (browser->showNotification(browser->web(), flood, [] {})) ++shown;
    }
    EXPECT_EQ(shown, 5);
    ASSERT_EQ(fake.notifications.shown.size(), 5u);
    EXPECT_EQ(fake.notifications.shown[0].notification.title, std::string(256, 'x'));
    // The cut counts characters, not bytes: 1024 syllables of three bytes are 3072 bytes, and none
    // is split in the middle.
    EXPECT_EQ(fake.notifications.shown[0].notification.body.size(), 1024u * 3);
    // Ten seconds after the first, the page may notify again.
    EXPECT_TRUE(browser->showNotification(browser->web(), {"제목", "본문", Url::parse(origin()), 110.0}, [] {}));
    EXPECT_EQ(fake.notifications.shown.back().notification.title, "제목");
}

TEST_F(BrowserPermissionsTest, AQuestionGoesWithThePageThatAsked) {
    auto& web = static_cast<fake::FakeWebView&>(browser->web());
    std::vector<bool> answers;
    ask(*browser, request(PermissionKind::geolocation, origin() + "/map"), answers);
    // Repeats the request before it and joins its sheet, so three requests leave two questions
    // open.
    ask(*browser, request(PermissionKind::geolocation, origin() + "/map"), answers);
    ask(*browser, request(PermissionKind::notifications, origin()), answers);
    ASSERT_EQ(fake.application.sheets.size(), 2u);

    // The page goes on to another (a foreign one here): the questions naming the
    // service go with the page that asked, denied and not kept.
    web.currentURL = Url::parse("https://evil.example/");
    // The commit is what ends the questions. The test sets the fake view's address by hand first,
    // so that the Browser finds the new page there.
    browser->didCommitNavigation(web);
    EXPECT_TRUE(fake.application.sheets.empty());
    // A set, so the check does not depend on the order in which the sheets are closed.
    std::set<std::string> ended;
    for (const Alert& alert : fake.application.endedSheets) ended.insert(alert.messageText);
    EXPECT_EQ(ended, (std::set<std::string>{config.kHost + "에서 현재 위치를 확인하려고 합니다.",
                                            config.kHost + "에서 알림을 보내려고 합니다."}));
    // Every waiting callback gets its denial, including the one that shared a sheet.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    // Had these denials been kept, the request further down would be refused without a question.
    EXPECT_TRUE(store.answers().empty());

    // The next page asks afresh.
    web.currentURL = Url::parse(origin());
    browser->didCommitNavigation(web);
    ask(*browser, request(PermissionKind::geolocation, origin()), answers);
    ASSERT_EQ(fake.application.sheets.size(), 1u);
    fake.application.answerSheet(kAlertFirstButtonReturn);
    EXPECT_EQ(answers.back(), true);
}

TEST_F(BrowserPermissionsTest, ForgettingAsksAgainAndClearsTheEngineAndTheFile) {
    std::vector<bool> answers;
    ask(*browser, request(PermissionKind::notifications, origin()), answers);
    fake.application.answerSheet(kAlertFirstButtonReturn);
    ASSERT_EQ(fake.webEngine.allowedNotificationOrigins.size(), 1u);
    store.forgetAll();
    EXPECT_TRUE(fake.webEngine.allowedNotificationOrigins.empty());
    // Forgetting leaves the file in place with an empty JSON object in it.
    EXPECT_EQ(fake.fileManager.contentsAtPath(storePath), std::optional<std::string>("{}\n"));
    ask(*browser, request(PermissionKind::notifications, origin()), answers);
    EXPECT_EQ(fake.application.sheets.size(), 1u);
}

TEST_F(BrowserPermissionsTest, KeptAnswersAreReadAtStartAndADamagedFileReadsAsNone) {
    // The directory has to be made by hand, since no answer has been stored yet in this test.
    ASSERT_TRUE(fake.fileManager.createDirectoryAtPath(storePath.substr(0, storePath.rfind('/'))));
    const std::string kept = "{\"" + origin() + "\": {\"notifications\": \"allow\", \"geolocation\": \"deny\"}}";
    ASSERT_TRUE(fake.fileManager.writeFile(storePath, kept));
    // The fixture's store was built before the file existed, so a second one is built on the same
    // path. Its constructor reads the file and hands the allowed notification origins to the
    // engine.
    SitePermissionStore reread(fake.fileManager, fake.webEngine, storePath);
    EXPECT_EQ(fake.webEngine.allowedNotificationOrigins, std::vector<std::string>{origin()});
    EXPECT_EQ(reread.decide(request(PermissionKind::geolocation, origin()), config.kStart, config.kInApp),
              PermissionDecision::deny);

    // Half of the text lacks its closing braces and is no longer valid JSON.
    ASSERT_TRUE(fake.fileManager.writeFile(storePath, kept.substr(0, kept.size() / 2)));
    SitePermissionStore damaged(fake.fileManager, fake.webEngine, storePath);
    EXPECT_TRUE(damaged.answers().empty());
    // The engine still held the origin set by reread, so loading must replace its list, even with
    // an empty one.
    EXPECT_TRUE(fake.webEngine.allowedNotificationOrigins.empty());
}

TEST_F(BrowserPermissionsTest, AllowedPagesNotifyAndAClickBringsTheirWindowForward) {
    auto& web = static_cast<fake::FakeWebView&>(browser->web());
    web.currentURL = Url::parse(origin() + "/inbox");
    const PageNotification fromService{"제목", "본문", Url::parse(origin() + "/inbox")};
    int clicks = 0;
    // Not allowed (yet): nothing reaches the desktop.
    EXPECT_FALSE(browser->showNotification(web, fromService, [&clicks] { ++clicks; }));
    EXPECT_TRUE(fake.notifications.shown.empty());

    std::vector<bool> answers;
    ask(*browser, request(PermissionKind::notifications, origin()), answers);
    fake.application.answerSheet(kAlertFirstButtonReturn);
    auto withdraw = browser->showNotification(web, fromService, [&clicks] { ++clicks; });
    ASSERT_EQ(fake.notifications.shown.size(), 1u);
    EXPECT_EQ(fake.notifications.shown[0].notification.title, "제목");
    EXPECT_EQ(fake.notifications.shown[0].notification.body, "본문");
    EXPECT_TRUE(fake.notifications.shown[0].notification.buttons.empty());
    auto& window = static_cast<FakeWindow&>(browser->window());
    // Only the difference is checked, because the window may have been brought forward before.
    const int fronts = window.makeKeyAndOrderFrontCount;
    // No button is named: the click is on the notification itself, which has none.
    fake.notifications.shown[0].onActivated(std::nullopt);
    EXPECT_EQ(window.makeKeyAndOrderFrontCount, fronts + 1);
    EXPECT_EQ(clicks, 1);
    ASSERT_TRUE(withdraw);
    withdraw();
    EXPECT_TRUE(fake.notifications.shown[0].withdrawn);

    // A foreign page in the same window, even while the view already loads
    // the service's address, or any page after the answers are forgotten: nothing shown.
    EXPECT_FALSE(browser->showNotification(web, {"x", "y", Url::parse("https://evil.example/")}, [] {}));
    // No sender is given, and the view's address is still the service's /inbox. The refusal shows
    // that the notification's own sender counts, not the address in the view.
    EXPECT_FALSE(browser->showNotification(web, {"x", "y"}, [] {}));
    store.forgetAll();
    EXPECT_FALSE(browser->showNotification(web, {"x", "y", Url::parse(origin())}, [] {}));
    EXPECT_EQ(fake.notifications.shown.size(), 1u);

    // A click after the Browser is gone does nothing.
    auto shortLived = makeBrowser();
    // The answers were just forgotten, so this Browser needs a new grant before it can notify.
    ask(*shortLived, request(PermissionKind::notifications, origin()), answers);
    fake.application.answerSheet(kAlertFirstButtonReturn);
    EXPECT_TRUE(
        shortLived->showNotification(shortLived->web(), {"a", "b", Url::parse(origin())}, [&clicks] { ++clicks; }));
    ASSERT_EQ(fake.notifications.shown.size(), 2u);
    // The fake desktop still holds the notification and its click handler, so the handler must
    // cope with the Browser having gone; clicks stays at 1.
    shortLived.reset();
    fake.notifications.shown.back().onActivated(std::nullopt);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace qb
