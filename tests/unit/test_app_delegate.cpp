/*
 * Launches the application on the fake platform and checks what its delegate does at launch, for
 * menu actions and page commands, with zoom levels, site permissions and page addresses, and in
 * snapshot mode. Environment values and saved frames are set before launch(), since the launch
 * reads them. A test then calls the delegate or a menu item's target and reads the effect from the
 * records the fakes keep. Delayed work runs only when the test moves fake.mainQueue on, and sheets
 * and web view callbacks are answered by hand, so the state between two steps can be checked as
 * well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/launched_app.h"

namespace qb {
namespace {

using fake::FakeWebView;
using fake::FakeWindow;

class AppDelegateTest : public fake::LaunchedAppTest {
protected:
    // Filters the shared event log and keeps the order of recording, so a test can compare the
    // steps it names and ignore the rest. Prefixes are enough to name a step: "asyncAfter" also
    // takes "asyncAfter 5.000000".
    std::vector<std::string> eventsStartingWith(std::initializer_list<std::string_view> prefixes) {
        std::vector<std::string> kept;
        for (const std::string& event : fake.events) {
            for (std::string_view prefix : prefixes) {
                if (event.starts_with(prefix)) {
                    kept.push_back(event);
                    // An event that matches two prefixes is kept once.
                    break;
                }
            }
        }
        return kept;
    }
};

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrder) {
    // Both variables must be there before the launch; without QB_SNAPSHOT neither the 5 second nor
    // the 8 second entry below would be scheduled.
    fake.processInfo.env["QB_SNAPSHOT"] = "/tmp/x.png";
    fake.processInfo.env["QB_EVAL"] = "1";
    launch();

    ASSERT_EQ(fake.webEngine.configurations.size(), 1u);
    const auto& configuration = *fake.webEngine.configurations[0];
    EXPECT_TRUE(configuration.defaultDataStore);
    EXPECT_TRUE(configuration.javaScriptCanOpenWindowsAutomatically);
    EXPECT_EQ(configuration.applicationNameForUserAgent, "Version/18.0 Safari/605.1.15 QuillbayDesktop/1.0");
    // Compares addresses: the main web view must use this very configuration object, not an equal
    // one.
    EXPECT_EQ(mainWeb().configuration, &configuration);
    EXPECT_EQ(mainWindow().rect, (Rect{0, 0, 1280, 860}));
    EXPECT_EQ(mainWindow().autosaveName, "QuillbayMain");
    // No frame is saved in this test, so the restore finds nothing and the window is centred.
    // Showing it comes last, once its place is settled.
    EXPECT_EQ(mainWindow().calls, (std::vector<std::string>{"setFrameAutosaveName", "setFrameUsingName", "center",
                                                            "makeKeyAndOrderFront"}));
    ASSERT_EQ(mainWeb().loadedRequests.size(), 1u);
    EXPECT_EQ(mainWeb().loadedRequests[0].url, config.kStart);
    EXPECT_EQ(mainWeb().loadedRequests[0].cachePolicy, CachePolicy::UseProtocolCachePolicy);
    EXPECT_EQ(mainWeb().loadedRequests[0].timeoutInterval, 60);

    // The delays stand in the order they were scheduled, not the order they fire: the update
    // check, due after 3 seconds, comes behind the ones due after 5 and 8.
    const std::vector<std::string> expected = {
        "newWebView",
        "makeKeyAndOrderFront",
        "setMainMenu",
        "loadRequest https://quillbay.kr/",
        "activate",
        "asyncAfter 5.000000",  // the script evaluation
        "asyncAfter 8.000000",  // the snapshot
        "asyncAfter 3.000000",  // the first update check
        "repeatingTimer 21600.000000",
    };
    EXPECT_EQ(eventsStartingWith({"newWebView", "makeKeyAndOrderFront", "setMainMenu", "loadRequest", "activate",
                                  "asyncAfter", "repeatingTimer"}),
              expected);
    EXPECT_EQ(fake.application.windowsMenuIndex, 5u);
}

TEST_F(AppDelegateTest, SavedFrameIsRestoredAndNotCentred) {
    // The key has to equal the autosave name the launch gives the window. The saved rectangle then
    // replaces both the position and the default 1280 by 860 size.
    fake.application.savedFrames["QuillbayMain"] = Rect{300, 200, 700, 500};
    launch();
    EXPECT_EQ(mainWindow().rect, (Rect{300, 200, 700, 500}));
    EXPECT_EQ(mainWindow().centerCount, 0);
    EXPECT_TRUE(mainWindow().visible);
}

TEST_F(AppDelegateTest, FirstLoadFollowsAValidQBStartOnly) {
    // An unset, an empty and an unparsable value all fall back to the start page; only the last
    // case replaces it.
    struct Case {
        std::optional<std::string> value;
        std::string expected;
    } cases[] = {
        {std::nullopt, "https://quillbay.kr/"},
        {"", "https://quillbay.kr/"},
        {"not a url", "https://quillbay.kr/"},
        {"http://127.0.0.1:8080/start", "http://127.0.0.1:8080/start"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> env;
        // The variable is left out altogether for the first case, so that a missing key and an
        // empty value are tested separately.
        if (c.value) env["QB_START"] = *c.value;
        EXPECT_EQ(firstLoadURL(env, config.kStart).absoluteString(), c.expected);
    }

    fake.processInfo.env["QB_START"] = "http://127.0.0.1:8080/start";
    launch();
    EXPECT_EQ(mainWeb().loadedRequests.back().url.absoluteString(), "http://127.0.0.1:8080/start");
    // QB_START steers the first load only: home still goes to the configured start page.
    delegate->goHome();
    EXPECT_EQ(mainWeb().loadedRequests.back().url.absoluteString(), "https://quillbay.kr/");
}

TEST_F(AppDelegateTest, StaysRunningWithoutWindowsAndReopensTheSameWindow) {
    launch();
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
    Browser* mainBefore = delegate->main.get();
    mainWindow().close();
    // Runs whatever the close has queued, so that work put off until later would show up in the
    // checks below.
    fake.mainQueue.runUntilIdle();
    EXPECT_FALSE(mainWindow().visible);

    // The first pass finds the window closed, the second finds it already visible; the reopen is
    // handled in both and leaves the main window key.
    for (bool hasVisibleWindows : {false, true}) {
        EXPECT_TRUE(delegate->applicationShouldHandleReopen(hasVisibleWindows));
        EXPECT_TRUE(mainWindow().visible);
        EXPECT_EQ(fake.application.key, &mainWindow());
    }
    // The same Browser and a single load show that the window was brought back, not built anew.
    EXPECT_EQ(delegate->main.get(), mainBefore);
    EXPECT_EQ(mainWeb().loadedRequests.size(), 1u);  // nothing reloaded
}

TEST_F(AppDelegateTest, MenuItemsReachTheirTargets) {
    launch();
    ASSERT_TRUE(fake.application.mainMenu.has_value());
    const MenuBar& bar = *fake.application.mainMenu;
    int delegateItems = 0;
    int updaterItems = 0;
    for (const MenuBarItem& entry : bar) {
        for (const MenuItem& item : entry.submenu.items) {
            // The kind of an item fixes its target pointer: delegate and updater items hold the
            // object itself, first responder items hold null.
            switch (item.targetKind) {
            case MenuTargetKind::Delegate:
                EXPECT_EQ(item.target, delegate.get()) << item.title;
                ++delegateItems;
                break;
            case MenuTargetKind::Updater:
                EXPECT_EQ(item.target, updater.get()) << item.title;
                ++updaterItems;
                break;
            case MenuTargetKind::FirstResponder: EXPECT_EQ(item.target, nullptr) << item.title; break;
            }
        }
    }
    // Exact totals also catch an item given the wrong kind, which the pointer checks alone would
    // pass if its target matched that kind. They have to be changed along with the menu.
    EXPECT_EQ(delegateItems, 13);
    EXPECT_EQ(updaterItems, 1);

    // An action sent through the menu's target runs the command.
    const MenuItem* zoomIn = nullptr;
    // The search covers only the menu at index 3, so moving the zoom items to another menu ends in
    // the null check below.
    for (const MenuItem& item : bar[3].submenu.items) {
        if (item.action == MenuAction::zoomIn) zoomIn = &item;
    }
    ASSERT_NE(zoomIn, nullptr);
    // Goes through the item's own target pointer, as a click would; one step takes the zoom from
    // 1.0 to 1.1.
    EXPECT_TRUE(zoomIn->target->performMenuAction(zoomIn->action));
    EXPECT_DOUBLE_EQ(mainWeb().zoom, 1.1);
}

TEST_F(AppDelegateTest, TheFileMenusDownloadsItemShowsTheSessionsList) {
    launch();
    EXPECT_EQ(fake.application.downloadListPresented, 0);
    // The list is presented even though nothing has been downloaded, and it is then empty.
    delegate->performMenuAction(MenuAction::showDownloads);
    EXPECT_EQ(fake.application.downloadListPresented, 1);
    EXPECT_TRUE(fake.application.downloadList.empty());
}

// Every action the menu or an extra key sends to the delegate or the updater
// has its handler there, and neither takes another's.
TEST_F(AppDelegateTest, EachTargetCarriesOutExactlyItsActions) {
    launch();
    // Walks the enumeration by number, which needs the values to run from 0 to kMenuActionCount -
    // 1 without gaps.
    for (std::size_t index = 0; index < kMenuActionCount; ++index) {
        const auto action = static_cast<MenuAction>(index);
        SCOPED_TRACE(menuActionName(action));
        const MenuTargetKind target = menuActionTarget(action);
        // The result says whether the target knows the action, so a first responder action must
        // give false from both. The calls really carry out the commands, one after another on the
        // same application.
        EXPECT_EQ(delegate->performMenuAction(action), target == MenuTargetKind::Delegate);
        EXPECT_EQ(updater->performMenuAction(action), target == MenuTargetKind::Updater);
    }
}

TEST_F(AppDelegateTest, SitePermissionsAreKeptInTheDataFolderAndTheMenuForgetsThem) {
    // Points the data folder into the temporary directory; the stored file is then found under
    // quillbay/ below it.
    fake.processInfo.env["XDG_DATA_HOME"] = fake.fileManager.temporaryDirectory() + "/data";
    const std::string path = fake.fileManager.temporaryDirectory() + "/data/quillbay/site-permissions.json";
    launch();
    const PermissionRequest asked{PermissionKind::geolocation, config.kStart};
    std::vector<bool> answers;
    auto record = [&answers](bool allowed) { answers.push_back(allowed); };
    // A popup shares the main window's answers.
    Browser& popup = openPopup(*delegate->main);
    // The question appears on the window of the page that asked, here the popup, and the callback
    // waits for the answer to the sheet.
    popup.decidePermission(popup.web(), asked, record);
    ASSERT_EQ(fake.application.sheets.size(), 1u);
    EXPECT_EQ(fake.application.sheets.front().window, &popup.window());
    fake.application.answerSheet(kAlertFirstButtonReturn);
    // The same kind and origin asked from the main window is answered from the stored choice: the
    // second true arrives with no further sheet answered.
    delegate->main->decidePermission(delegate->main->web(), asked, record);
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    const auto kept = fake.fileManager.contentsAtPath(path);
    ASSERT_TRUE(kept.has_value());
    // The search text includes the space after the colon, so it depends on how the file is laid
    // out.
    EXPECT_NE(kept->find("\"geolocation\": \"allow\""), std::string::npos) << *kept;

    const MenuItem* reset = nullptr;
    for (const MenuItem& item : (*fake.application.mainMenu)[0].submenu.items) {
        if (item.title == "사이트 권한 초기화") reset = &item;
    }
    ASSERT_NE(reset, nullptr);
    // Asked first, on the key browser window: 취소 keeps the answers, 지우기 forgets them.
    reset->target->performMenuAction(reset->action);
    ASSERT_EQ(fake.application.sheets.size(), 1u);
    EXPECT_EQ(fake.application.sheets.front().alert.messageText, "저장된 사이트 권한을 모두 지우시겠습니까?");
    EXPECT_EQ(fake.application.sheets.front().window, &popup.window());
    fake.application.answerSheet(kAlertSecondButtonReturn);
    // After the second button the file must be unchanged as a whole, not just still hold the one
    // entry.
    EXPECT_EQ(fake.fileManager.contentsAtPath(path), kept);
    reset->target->performMenuAction(reset->action);
    ASSERT_EQ(fake.application.sheets.size(), 1u);
    fake.application.answerSheet(kAlertFirstButtonReturn);
    // Forgetting writes an empty object and leaves the file in place.
    EXPECT_EQ(fake.fileManager.contentsAtPath(path), std::optional<std::string>("{}\n"));
    // With the choice gone the same request brings up a sheet again, and no third answer is
    // recorded while it is open.
    delegate->main->decidePermission(delegate->main->web(), asked, record);
    EXPECT_EQ(fake.application.sheets.size(), 1u);
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(AppDelegateTest, PageCommandsFollowTheKeyBrowserWindow) {
    launch();
    Browser& popup = openPopup(*delegate->main);
    auto& popupWeb = static_cast<FakeWebView&>(popup.web());
    ASSERT_EQ(fake.application.key, &popup.window());

    EXPECT_EQ(&delegate->web(), &popup.web());
    delegate->goBack();
    delegate->goForward();
    delegate->reload();
    delegate->zoomIn();
    EXPECT_EQ(popupWeb.goBackCount, 1);
    EXPECT_EQ(popupWeb.goForwardCount, 1);
    EXPECT_EQ(popupWeb.reloadCount, 1);
    EXPECT_DOUBLE_EQ(popupWeb.zoom, 1.1);
    EXPECT_EQ(mainWeb().zoom, 1.0);
    // The counts are added up because a sum of zero means that none of the three commands reached
    // the main page.
    EXPECT_EQ(mainWeb().goBackCount + mainWeb().goForwardCount + mainWeb().reloadCount, 0);

    // A key window without a web view (the update progress window): the main browser.
    auto progress = fake.application.newWindow(Rect{0, 0, 340, 96}, WindowStyle::Titled);
    progress->makeKeyAndOrderFront();
    EXPECT_EQ(&delegate->web(), &delegate->main->web());

    // No key window at all: the main browser, even with its window closed.
    progress->close();
    // The popup is still open here but not key, so this also shows that an open popup is not
    // picked in place of the main browser.
    mainWindow().close();
    ASSERT_EQ(fake.application.key, nullptr);
    EXPECT_EQ(&delegate->web(), &delegate->main->web());
}

TEST_F(AppDelegateTest, FindAndPrintFollowTheKeyBrowserWindow) {
    launch();
    Browser& popup = openPopup(*delegate->main);
    auto& popupWindow = static_cast<FakeWindow&>(popup.window());
    auto& popupWeb = static_cast<FakeWebView&>(popup.web());
    ASSERT_EQ(fake.application.key, &popup.window());
    // Both commands depend on the key window alone; the popup became key when it opened.
    delegate->performMenuAction(MenuAction::find);
    delegate->performMenuAction(MenuAction::print);
    EXPECT_EQ(popupWindow.findBarCount, 1);
    EXPECT_EQ(popupWeb.printCount, 1);
    EXPECT_EQ(mainWindow().findBarCount, 0);
    EXPECT_EQ(mainWeb().printCount, 0);

    // A key window without a web view: the main browser's.
    auto progress = fake.application.newWindow(Rect{0, 0, 340, 96}, WindowStyle::Titled);
    progress->makeKeyAndOrderFront();
    delegate->performMenuAction(MenuAction::find);
    delegate->performMenuAction(MenuAction::print);
    EXPECT_EQ(mainWindow().findBarCount, 1);
    EXPECT_EQ(mainWeb().printCount, 1);
    // The find bar belongs to the main window even while the progress window has the focus.
    EXPECT_EQ(static_cast<FakeWindow&>(*progress).findBarCount, 0);
}

TEST_F(AppDelegateTest, HomeBringsBackTheMainWindowAndLeavesThePopupAlone) {
    launch();
    Browser& popup = openPopup(*delegate->main);
    auto& popupWeb = static_cast<FakeWebView&>(popup.web());
    // With the main window closed and the popup still open, home has to show the main window again
    // before its page is of use.
    mainWindow().close();
    delegate->goHome();
    EXPECT_TRUE(mainWindow().visible);
    EXPECT_EQ(fake.application.key, &mainWindow());
    EXPECT_EQ(mainWeb().loadedRequests.back().url, config.kStart);
    EXPECT_EQ(mainWeb().loadedRequests.back().timeoutInterval, 60);
    // The popup neither loads the start page nor is closed by the command.
    EXPECT_TRUE(popupWeb.loadedRequests.empty());
    EXPECT_EQ(delegate->main->popups.size(), 1u);
}

TEST_F(AppDelegateTest, ZoomStepsClampAndReset) {
    launch();
    // Twenty steps of 0.1 lead from 1.0 to 3.0, so 25 steps run past the upper limit and the level
    // must stop at exactly 3.0.
    for (int i = 0; i < 25; ++i) delegate->zoomIn();
    EXPECT_EQ(mainWeb().zoom, 3.0);
    delegate->zoomReset();
    EXPECT_EQ(mainWeb().zoom, 1.0);
    for (int i = 0; i < 5; ++i) delegate->zoomOut();
    // Taking 0.1 from 1.0 five times in binary floating point gives 0.5000000000000001, just above
    // the lower limit. The exact comparison holds only while steps are not rounded.
    EXPECT_EQ(mainWeb().zoom, 0.5000000000000001);
    // One more step would give about 0.4 and is held at 0.5.
    delegate->zoomOut();
    EXPECT_EQ(mainWeb().zoom, 0.5);
}

TEST_F(AppDelegateTest, ZoomShowsItsLevelAndIsKeptPerHostAcrossLaunches) {
    fake.processInfo.env["XDG_DATA_HOME"] = fake.fileManager.temporaryDirectory() + "/data";
    const std::string path = fake.fileManager.temporaryDirectory() + "/data/quillbay/zoom-levels.json";
    launch();
    delegate->zoomIn();
    delegate->zoomIn();
    delegate->zoomOut();
    using Notes = std::vector<std::pair<std::string, double>>;
    // Each step shows the level it arrives at: 1.0 goes to 1.1, then 1.2, then back to 1.1.
    EXPECT_EQ(mainWindow().notes, (Notes{{"110%", 1.5}, {"120%", 1.5}, {"110%", 1.5}}));
    // A fresh store on the same path has nothing in memory, so this reads what was really written.
    EXPECT_EQ(ZoomStore(fake.fileManager, path).levels(), (ZoomLevels{{"quillbay.kr", 1.1}}));

    // Each committed page takes its host's level: none kept is the reset level.
    auto commit = [this](const char* url) {
        // The fake does not navigate by itself: the test sets the address and then reports the
        // commit, which is when the level is chosen.
        mainWeb().currentURL = Url::parse(url);
        delegate->main->didCommitNavigation(mainWeb());
        return mainWeb().zoom;
    };
    // A host with no kept level goes to 1.0 and leaves the other host's level alone, as the next
    // line shows. The path plays no part: /feed gets the level set on the start page.
    EXPECT_EQ(commit("https://pay.example/checkout"), 1.0);
    EXPECT_DOUBLE_EQ(commit("https://quillbay.kr/feed"), 1.1);

    // The next launch reads it back for the first page.
    delegate.reset();
    launch();
    EXPECT_DOUBLE_EQ(commit("https://quillbay.kr/"), 1.1);
    // 원래 크기 forgets the host's level.
    delegate->zoomReset();
    EXPECT_EQ(mainWeb().zoom, 1.0);
    EXPECT_EQ(mainWindow().notes.back(), (std::pair<std::string, double>{"100%", 1.5}));
    // The entry is removed, not stored as 1.0.
    EXPECT_EQ(ZoomStore(fake.fileManager, path).levels(), ZoomLevels{});
}

TEST_F(AppDelegateTest, PageActionsActOnTheGivenPageAndShowOnItsWindow) {
    launch();
    Browser& popup = openPopup(*delegate->main);
    FakeWebView& popupWeb = webOf(popup);
    // The main window is key; the pointer is over the popup.
    fake.application.key = &mainWindow();
    using enum MenuAction;
    // Two steps in and one out end at 1.1, and back, forward and reload make up the count of
    // three. The last two actions, find and goHome, take no page and must do nothing here.
    for (MenuAction action : {zoomIn, zoomIn, zoomOut, goBack, goForward, reload, find, goHome})
        delegate->performPageAction(action, popupWeb);
    EXPECT_DOUBLE_EQ(popupWeb.zoom, 1.1);
    EXPECT_EQ(popupWeb.goBackCount + popupWeb.goForwardCount + popupWeb.reloadCount, 3);
    // One note for each of the three zoom steps, shown on the popup's window although the main
    // window is key.
    EXPECT_EQ(static_cast<FakeWindow&>(popup.window()).notes.size(), 3u);
    // Nothing on the key window's page, and no command that takes no page.
    EXPECT_EQ(mainWeb().zoom, 1.0);
    EXPECT_TRUE(mainWindow().notes.empty());
    EXPECT_EQ(mainWindow().findBarCount + static_cast<FakeWindow&>(popup.window()).findBarCount, 0);
    EXPECT_EQ(mainWeb().loadedRequests.size(), 1u);
    delegate->performPageAction(MenuAction::zoomReset, popupWeb);
    EXPECT_EQ(popupWeb.zoom, 1.0);
}

TEST_F(AppDelegateTest, OpenInBrowserAndCopyLinkUseThePageAddress) {
    launch();
    struct Case {
        std::optional<std::string> url;
        bool opened;
        bool copied;
    } cases[] = {
        {std::nullopt, false, false},        {"https://quillbay.kr/post/1?x=%ED%80%BC", true, true},
        {"http://quillbay.kr/", true, true}, {"HTTPS://quillbay.kr/", false, true},
        {"about:blank", false, true},        {"file:///tmp/page.html", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.value_or("(none)"));
        mainWeb().currentURL = c.url ? Url::parse(*c.url) : std::nullopt;
        // The records are emptied for each case, or an earlier address would count for the next
        // one.
        fake.workspace.opened.clear();
        fake.pasteboard.calls.clear();
        fake.pasteboard.contents.reset();
        delegate->openInBrowser();
        delegate->copyLink();
        EXPECT_EQ(fake.workspace.opened.size(), c.opened ? 1u : 0u);
        if (c.copied) {
            EXPECT_EQ(fake.pasteboard.calls, (std::vector<std::string>{"clearContents", "setString"}));
            // The text is copied as it stands: percent escapes and an upper-case scheme are kept.
            EXPECT_EQ(fake.pasteboard.contents, c.url);
        } else {
            EXPECT_TRUE(fake.pasteboard.calls.empty());
        }
    }
}

TEST_F(AppDelegateTest, WithoutQBSnapshotNothingIsScheduled) {
    // QB_EVAL alone has no effect; it is QB_SNAPSHOT that turns the mode on.
    fake.processInfo.env["QB_EVAL"] = "document.title";
    launch();
    EXPECT_EQ(fake.mainQueue.delays, std::vector<double>{3.0});  // only the updater's first check
}

TEST_F(AppDelegateTest, SnapshotModeEvaluatesAndPicturesTheMainPage) {
    const std::string output = fake.fileManager.tempDir + "/shot.png";
    fake.processInfo.env["QB_SNAPSHOT"] = output;
    fake.processInfo.env["QB_EVAL"] = "document.title";
    launch();
    Browser& popup = openPopup(*delegate->main);  // a popup in front does not change what is used
    (void)popup;

    // Stops just short of the 5 second mark; the next 0.2 brings the clock to 5.1 and the script
    // runs.
    fake.mainQueue.advance(4.9);
    EXPECT_TRUE(mainWeb().evaluations.empty());
    fake.mainQueue.advance(0.2);
    ASSERT_EQ(mainWeb().evaluations.size(), 1u);
    EXPECT_EQ(mainWeb().evaluations[0].script, "document.title");
    mainWeb().evaluations[0].completion(JavaScriptResult{"퀼베이", std::nullopt});
    // The line holds the value, a space and the error text. With no error the space stays at the
    // end.
    EXPECT_EQ(fake.standardError.writes, std::vector<std::string>{"EVAL: 퀼베이 \n"});

    // Brings the clock to 8.1, past the 8 second mark for the picture.
    fake.mainQueue.advance(3.0);
    ASSERT_EQ(mainWeb().snapshots.size(), 1u);
    // The bytes must reach the file unchanged, including the first one, which is not ASCII.
    mainWeb().snapshots[0](std::string("\x89PNG-bytes"));
    std::ifstream in(output, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, "\x89PNG-bytes");
    // Taking the picture does not end the application.
    EXPECT_EQ(fake.application.terminateCount, 0);
}

TEST_F(AppDelegateTest, SnapshotModeReportsAThrownErrorAndSkipsAMissingImage) {
    const std::string output = fake.fileManager.tempDir + "/none.png";
    fake.processInfo.env["QB_SNAPSHOT"] = output;
    fake.processInfo.env["QB_EVAL"] = "throw new Error('boom')";
    launch();
    // One step to 8.0 passes both marks, so the script and the picture have both been asked for.
    fake.mainQueue.advance(8.0);
    ASSERT_EQ(mainWeb().evaluations.size(), 1u);
    mainWeb().evaluations[0].completion(
        JavaScriptResult{std::nullopt, "WebKitJavascriptError, 699, about:blank:1: Error: boom"});
    // A missing value is printed as nil, followed by the error text.
    EXPECT_EQ(fake.standardError.writes,
              std::vector<std::string>{"EVAL: nil WebKitJavascriptError, 699, about:blank:1: Error: boom\n"});
    ASSERT_EQ(mainWeb().snapshots.size(), 1u);
    // With no image nothing is written, not even an empty file.
    mainWeb().snapshots[0](std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace qb
