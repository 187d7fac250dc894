/*
 * Runs the Downloads controller on a fake platform, with the tests playing the engine's part.
 * start hands a FakeDownload to the controller, which keeps or releases it; run asks for a
 * destination, writes bytes there and reports progress; the test then calls ended. Results are
 * read from the fake window's bar, the workspace, sheets and notifications, and from real files in
 * a folder under the temporary directory. Delayed work sits in the fake main queue until a test
 * runs or advances it, so message timeouts and the release of ended downloads come on demand.
 */
#include "browser/downloads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <set>

#include "browser/browser_window.h"
#include "browser/download_naming.h"
#include "browser/download_policy.h"
#include "browser/service_config.h"
#include "support/fake_platform.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using fake::FakeDownload;
using fake::FakeDownloadBar;
using fake::FakePlatform;
using fake::FakeWindow;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto kFinished = DownloadMessage::Kind::finished;
constexpr auto kFailed = DownloadMessage::Kind::failed;
constexpr auto kCancelled = DownloadMessage::Kind::cancelled;

// A folder that does not exist gives an empty set, because the overload with an error code yields
// an end iterator instead of throwing. Hidden names are included, which matters since temporary
// files begin with a dot.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
    return names;
}

// Replaces what the path held. The parent folder must exist: a failed open is not reported and
// simply leaves no file.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A missing file reads as an empty string, so a check is only telling against contents that are
// not empty.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The controller on the fake platform, with a main window, one popup and a
// download folder of its own.
class DownloadsTest : public ::testing::Test {
protected:
    // Declared first because members below are built from it. Members are destroyed in reverse
    // order, so it also outlives the window and the controller.
    FakePlatform fake;
    // Whether each download has been released; outlives the controller.
    std::deque<bool> destroyedFlags;
    Platform platform = fake.platform();
    StartupConfig config = computeStartupConfig(std::nullopt);
    std::unique_ptr<WebViewConfiguration> webConfiguration = fake.webEngine.newConfiguration();
    std::shared_ptr<Browser> main =
        std::make_shared<Browser>(platform, config, *webConfiguration, Rect{0, 0, 1280, 860}, false);
    // Only a path at this point. Some tests make the folder themselves; in the others, deciding a
    // destination has to create it, or the bytes written by run would go nowhere.
    std::string folder = fake.fileManager.tempDir + "/받은 파일";
    Downloads downloads{platform};
    // Counted up by the short form of start, so each such download has an action of its own and
    // raises no question about several files.
    std::uint64_t userActions = 0;

    void SetUp() override {
        fake.workspace.downloadFolder = folder;
        // Views are matched by address, first the main window's and then its popups'; a view that
        // is neither gives nullptr.
        downloads.browserForView = [this](const WebView& view) -> std::shared_ptr<Browser> {
            if (&view == &main->web()) return main;
            for (const auto& popup : main->popups) {
                if (&view == &popup->web()) return popup;
            }
            return nullptr;
        };
        // The user looks at another program: every end is also on the desktop.
        fake.application.key = nullptr;
    }
    // Ended downloads are released from the main queue.
    void TearDown() override { fake.mainQueue.runUntilIdle(); }

    // The cast holds because these browsers are built on the fake platform, whose windows are
    // FakeWindow objects.
    FakeDownloadBar& barOf(Browser& browser) { return static_cast<FakeWindow&>(browser.window()).bar; }

    Browser& openPopup() {
        // A navigation without a target frame makes the main browser open a popup and add it at
        // the back of popups. The returned reference is good only while main keeps it there.
        NavigationAction action{Url::parse("https://quillbay.kr/pay"), TargetFrame::None, NavigationType::Other};
        fake::FakeWebViewConfiguration popupConfiguration;
        main->createWebView(main->web(), popupConfiguration, action, {});
        return *main->popups.back();
    }

    // A page's download, asked for by a new user action in the main frame
    // unless the request says otherwise; nullptr when the window refused it.
    FakeDownload* start(Browser& browser, DownloadRequest request, bool* destroyed = nullptr) {
        // A deque leaves its elements in place when it grows at the end, so the pointers given to
        // earlier downloads stay valid.
        if (!destroyed) destroyed = &destroyedFlags.emplace_back(false);
        auto download = std::make_unique<FakeDownload>(std::move(request), &browser.web());
        FakeDownload* raw = download.get();
        download->destroyed = destroyed;
        // Ownership passes to the controller here. A refused download is released before the call
        // returns, which sets its flag.
        downloads.started(std::move(download));
        // raw may dangle by now, so the flag outside the download is read and not the download
        // itself.
        return *destroyed ? nullptr : raw;
    }
    FakeDownload* start(const char* url = "https://quillbay.kr/files/report") {
        return start(*main, DownloadRequest{Url::parse(url), ++userActions});
    }
    // The engine's part up to the end: the destination, then the bytes in it.
    std::string run(FakeDownload& download, const std::string& suggested, const std::string& bytes = "bytes") {
        // A missing destination is recorded as a failure and gives an empty path. EXPECT_TRUE does
        // not stop the function, so the optional is tested again before it is read.
        const std::optional<std::string> destination = download.handlers.decideDestination(suggested);
        EXPECT_TRUE(destination);
        if (!destination) return {};
        writeFile(*destination, bytes);
        download.handlers.progressed(0.5);
        return *destination;
    }
};

TEST_F(DownloadsTest, AFinishedDownloadMovesToAFreeNameWithTheNeverReplacingMoveAndSaysWhere) {
    ASSERT_TRUE(fake.downloadFiles.makeFolder(folder));
    // Takes the suggested name in advance, so the move has to settle on the next free one.
    writeFile(folder + "/보고서.pdf", "older");
    FakeDownload* download = start();
    ASSERT_NE(download, nullptr);
    const std::string temporary = run(*download, "보고서.pdf", "%PDF");

    std::string owner;
    // While the download runs, the file lies directly in the download folder under a temporary
    // name, though the row already shows the suggested one.
    EXPECT_TRUE(isTemporaryDownloadName(fs::path(temporary).filename().string(), &owner));
    EXPECT_EQ(fs::path(temporary).parent_path().string(), folder);
    ASSERT_EQ(barOf(*main).rows.size(), 1u);
    EXPECT_EQ(barOf(*main).rows[0]->text, "보고서.pdf 내려받는 중…");
    EXPECT_EQ(barOf(*main).rows[0]->progress, 0.5);

    download->handlers.ended(DownloadEnd::finished);
    // Exactly one move, from the temporary path to 보고서 (1).pdf because 보고서.pdf is taken. The older
    // file must keep its contents, and no temporary name may remain.
    EXPECT_THAT(fake.fileManager.moves, ElementsAre(std::make_pair(temporary, folder + "/보고서 (1).pdf")));
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"보고서.pdf", "보고서 (1).pdf"}));
    EXPECT_EQ(readFile(folder + "/보고서.pdf"), "older");
    EXPECT_EQ(readFile(folder + "/보고서 (1).pdf"), "%PDF");
    EXPECT_FALSE(barOf(*main).rows[0]->shown);
    ASSERT_EQ(barOf(*main).shownMessages().size(), 1u);
    // The message gives the name as saved, not as suggested, and only the last part of the
    // folder's path.
    EXPECT_EQ(barOf(*main).shownMessages()[0].text, "보고서 (1).pdf 파일을 받은 파일 폴더에 내려받았습니다.");
    EXPECT_EQ(barOf(*main).shownMessages()[0].path, folder + "/보고서 (1).pdf");
    ASSERT_EQ(downloads.session().size(), 1u);
    EXPECT_EQ(downloads.session()[0].name, "보고서 (1).pdf");
    EXPECT_EQ(downloads.session()[0].state, Downloads::Record::State::finished);
    EXPECT_EQ(downloads.runningCount(), 0u);
}

TEST_F(DownloadsTest, EveryOtherEndRemovesBothTemporaryFilesAndNothingCallsTheDownloadAfterwards) {
    struct Case {
        DownloadEnd end;
        DownloadMessage::Kind kind;
        std::string text;
    } cases[] = {
        {DownloadEnd::failed, kFailed, "a.bin 파일을 내려받지 못했습니다."},
        {DownloadEnd::processGone, kFailed, "a.bin 파일을 내려받지 못했습니다."},
        {DownloadEnd::cancelled, kCancelled, "a.bin 파일 내려받기를 취소했습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end));
        // Passed to start in place of a flag from the deque, because the test has to read it after
        // the download is gone.
        bool destroyed = false;
        FakeDownload* download =
            start(*main, DownloadRequest{Url::parse("https://quillbay.kr/a"), ++userActions}, &destroyed);
        ASSERT_NE(download, nullptr);
        const std::string temporary = run(*download, "a.bin");
        // The second temporary file carries the first one's name plus .wkdownload and has to go
        // with it.
        writeFile(temporary + ".wkdownload", "partial");
        // Copied before the end, so that it can still be called once the download is over.
        auto cancelRow = barOf(*main).rows.back()->cancel;
        download->handlers.ended(c.end);
        EXPECT_EQ(namesIn(folder), std::set<std::string>{});
        EXPECT_EQ(barOf(*main).shownMessages().back().kind, c.kind);
        EXPECT_EQ(barOf(*main).shownMessages().back().text, c.text);
        // A late click on the row's 취소 reaches nothing.
        cancelRow();
        // Still valid to read: an ended download is released only when the main queue runs, on the
        // next line. After that the pointer dangles and only the flag may be read.
        EXPECT_EQ(download->cancelCount, 0);
        fake.mainQueue.runUntilIdle();
        EXPECT_TRUE(destroyed);
    }
    // None of the three ends may lead to a move to a final name.
    EXPECT_THAT(fake.fileManager.moves, IsEmpty());
}

TEST_F(DownloadsTest, TheRowsCancelCancelsTheRunningDownload) {
    FakeDownload* download = start();
    ASSERT_NE(download, nullptr);
    run(*download, "a.bin");
    barOf(*main).rows.back()->cancel();
    EXPECT_EQ(download->cancelCount, 1);
}

TEST_F(DownloadsTest, ADownloadFolderThatIsAFileFailsUnderTheFilesRealName) {
    // Only the parent is made. The folder's own path is then taken by a plain file, so no folder
    // can be created there.
    fs::create_directories(fake.fileManager.tempDir);
    writeFile(folder, "not a folder");
    FakeDownload* download = start();
    ASSERT_NE(download, nullptr);
    // The suggested name has to be remembered although no destination comes of it, since the
    // message below uses it.
    EXPECT_EQ(download->handlers.decideDestination("계약서.hwp"), std::nullopt);
    // The end arrives as cancelled, but the user cancelled nothing, so the message has to report a
    // failure.
    download->handlers.ended(DownloadEnd::cancelled);
    ASSERT_EQ(barOf(*main).shownMessages().size(), 1u);
    EXPECT_EQ(barOf(*main).shownMessages()[0].kind, kFailed);
    EXPECT_EQ(barOf(*main).shownMessages()[0].text, "계약서.hwp 파일을 내려받지 못했습니다.");
    EXPECT_EQ(readFile(folder), "not a folder");
}

TEST_F(DownloadsTest, TheDesktopHearsOfAnEndOnlyWhenItsWindowIsNotInFront) {
    struct Case {
        bool focused;
        DownloadEnd end;
        std::optional<std::string> title;
    } cases[] = {
        {true, DownloadEnd::finished, std::nullopt},     {true, DownloadEnd::failed, std::nullopt},
        {false, DownloadEnd::finished, "내려받기 완료"}, {false, DownloadEnd::failed, "내려받기 실패"},
        {false, DownloadEnd::cancelled, std::nullopt},
    };
    for (const Case& c : cases) {
        // Joins both inputs in one number, the end times ten plus one if focused, to tell the rows
        // apart.
        SCOPED_TRACE(static_cast<int>(c.end) * 10 + c.focused);
        // The window is in front when it is the application's key window; null puts another
        // program there.
        fake.application.key = c.focused ? &main->window() : nullptr;
        // Notifications pile up over the rows, so each row is compared with the count before it.
        const std::size_t before = fake.notifications.shown.size();
        FakeDownload* download = start();
        ASSERT_NE(download, nullptr);
        run(*download, "a.bin");
        download->handlers.ended(c.end);
        if (!c.title) {
            EXPECT_EQ(fake.notifications.shown.size(), before);
            continue;
        }
        ASSERT_EQ(fake.notifications.shown.size(), before + 1);
        EXPECT_EQ(fake.notifications.shown.back().notification.title, *c.title);
    }
    // A finished one's buttons: 폴더 열기 shows the file in its folder, 열기 opens it.
    const auto& finished = fake.notifications.shown.front();
    // The front entry comes from the third row, the first that notified. The first row had already
    // saved a.bin, so this one became a (1).bin, the name expected below. Activation numbers
    // follow the order of these buttons.
    EXPECT_THAT(finished.notification.buttons, ElementsAre("폴더 열기", "열기"));
    finished.onActivated(0);
    EXPECT_THAT(fake.workspace.shownInFolder, ElementsAre(folder + "/a (1).bin"));
    finished.onActivated(1);
    EXPECT_EQ(fake.workspace.opened.size(), 1u);
    EXPECT_TRUE(fake.workspace.opened[0].starts_with("file://")) << fake.workspace.opened[0];
}

TEST_F(DownloadsTest,
       AFailuresMessageStaysWhileOthersReplaceEachOtherAndAllGoAfterTenSecondsUnlessPointedAtOrWithANewPage) {
    // Takes one download through to its end under its own user action. ASSERT_NE returns from this
    // lambda only, so the test itself would go on.
    auto end = [&](const char* name, DownloadEnd how) {
        FakeDownload* download = start();
        ASSERT_NE(download, nullptr);
        run(*download, name);
        download->handlers.ended(how);
    };
    auto kinds = [&] {
        std::vector<DownloadMessage::Kind> shown;
        for (const auto& message : barOf(*main).shownMessages()) shown.push_back(message.kind);
        return shown;
    };
    end("a", DownloadEnd::failed);
    end("b", DownloadEnd::finished);
    EXPECT_THAT(kinds(), ElementsAre(kFailed, kFinished));
    // c takes the place of b, while the older failure keeps its position.
    end("c", DownloadEnd::finished);
    EXPECT_THAT(kinds(), ElementsAre(kFailed, kFinished));
    EXPECT_EQ(barOf(*main).shownMessages()[1].text.substr(0, 1), "c");
    // Stops half a second short of the limit with both messages still there; the next step goes
    // half a second past it.
    fake.mainQueue.advance(kDownloadMessageSeconds - 0.5);
    EXPECT_EQ(kinds().size(), 2u);
    fake.mainQueue.advance(1);
    EXPECT_THAT(kinds(), IsEmpty());

    // Not while the pointer rests on it.
    end("g", DownloadEnd::finished);
    barOf(*main).messages.back()->pointerOver = true;
    // Three full periods pass with the pointer on the message. Once it has left, one more period
    // is enough to take the message away.
    fake.mainQueue.advance(kDownloadMessageSeconds * 3);
    EXPECT_THAT(kinds(), ElementsAre(kFinished));
    barOf(*main).messages.back()->pointerOver = false;
    fake.mainQueue.advance(kDownloadMessageSeconds);
    EXPECT_THAT(kinds(), IsEmpty());

    end("d", DownloadEnd::failed);
    EXPECT_EQ(kinds().size(), 1u);
    // Committing a new page clears even a failure, without waiting for the time limit.
    main->didCommitNavigation(main->web());
    EXPECT_THAT(kinds(), IsEmpty());

    // The page shown again after its process ended is the same page: its messages stay.
    end("f", DownloadEnd::processGone);
    // After the termination the next commit counts as the same page coming back, so the message
    // survives it. That holds for one commit: the second clears the bar.
    main->webContentProcessDidTerminate(main->web(), WebProcessTermination{});
    main->didCommitNavigation(main->web());
    EXPECT_THAT(kinds(), ElementsAre(kFailed));
    main->didCommitNavigation(main->web());
    EXPECT_THAT(kinds(), IsEmpty());

    // The user's close takes a message away at once.
    end("e", DownloadEnd::finished);
    barOf(*main).messages.back()->closed();
    EXPECT_THAT(kinds(), IsEmpty());
}

TEST_F(DownloadsTest, TheMessagesButtonsOpenTheFileAndShowItInItsFolderOrSayNothingOpenedIt) {
    FakeDownload* download = start();
    ASSERT_NE(download, nullptr);
    run(*download, "a.pdf");
    download->handlers.ended(DownloadEnd::finished);
    auto& message = *barOf(*main).messages.back();
    message.chosen(DownloadButton::openFolder);
    EXPECT_THAT(fake.workspace.shownInFolder, ElementsAre(folder + "/a.pdf"));
    message.chosen(DownloadButton::openFile);
    ASSERT_EQ(fake.workspace.opened.size(), 1u);
    // The workspace receives a file URL, so it is parsed back to compare the path, with the space
    // and Hangul of the folder's name intact.
    EXPECT_EQ(Url::parse(fake.workspace.opened[0])->path(), folder + "/a.pdf");
    EXPECT_FALSE(message.noProgram);
    // From here the workspace reports that nothing opened the file, which has to show on the
    // message.
    fake.workspace.result = false;
    message.chosen(DownloadButton::openFile);
    EXPECT_TRUE(message.noProgram);
}

TEST_F(DownloadsTest, OnlyDownloadsAUserAskedForFromTheAppsOwnFramesOrAClickedPopup) {
    Browser& popup = openPopup();
    const auto page = Url::parse("https://quillbay.kr/page");
    const auto foreignFrame = Url::parse("https://ads.example/frame");
    // Rows with a user action each use a different number, so the limit of one download per action
    // does not interfere with what they test.
    struct Case {
        const char* name;
        Browser* browser;
        DownloadRequest request;
        bool saved;
    } cases[] = {
        {"own page, clicked", main.get(), {Url::parse("https://quillbay.kr/f"), 1}, true},
        {"no user action", main.get(), {Url::parse("https://quillbay.kr/f"), 0}, false},
        {"foreign frame's data", main.get(), {Url::parse("data:text/x-sh,x"), 2, false, std::nullopt, page}, false},
        {"foreign frame's blob",
         main.get(),
         {Url::parse("blob:https://ads.example/1"), 3, false, foreignFrame, page},
         false},
        {"foreign frame's web file",
         main.get(),
         {Url::parse("https://quillbay.kr/f"), 4, false, foreignFrame, page},
         false},
        {"own frame's blob", main.get(), {Url::parse("blob:https://quillbay.kr/1"), 5, false}, true},
        {"own page's data", main.get(), {Url::parse("data:text/csv,a"), 6, true, std::nullopt, page}, true},
        {"popup's own data, clicked", &popup, {Url::parse("data:text/csv,a"), 7, true}, true},
        {"popup, not clicked", &popup, {Url::parse("https://pay.example/receipt"), 0}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(start(*c.browser, c.request) != nullptr, c.saved);
    }
    // The refusals are silent: no address was handed to another program and no question was
    // raised.
    EXPECT_THAT(fake.workspace.opened, IsEmpty());
    EXPECT_TRUE(fake.application.sheets.empty());
}

TEST_F(DownloadsTest, MoreThanOneDownloadPerUserActionAsksOnceAndTheAnswerHolds) {
    const DownloadRequest request{Url::parse("https://quillbay.kr/f"), 7};
    EXPECT_NE(start(*main, request), nullptr);
    // The second and third wait for one question; none runs meanwhile.
    EXPECT_EQ(start(*main, request), nullptr);
    // nullptr here means that the waiting download object was released. Its address is what
    // survives, and the answer uses it to start the download afresh.
    EXPECT_EQ(start(*main, DownloadRequest{Url::parse("https://quillbay.kr/g"), 7}), nullptr);
    ASSERT_EQ(fake.application.sheets.size(), 1u);
    const Alert& alert = fake.application.sheets[0].alert;
    EXPECT_EQ(alert.messageText, "이 사이트에서 여러 파일을 내려받으려고 합니다.");
    EXPECT_THAT(alert.buttons, ElementsAre("허용", "차단"));  // 차단 on the left
    EXPECT_EQ(alert.defaultButton, 1u);
    EXPECT_EQ(fake.application.sheets[0].window, &main->window());

    // 허용: both start again, and each is let through.
    fake.application.answerSheet(kAlertFirstButtonReturn);
    auto& web = static_cast<fake::FakeWebView&>(main->web());
    // The fake web view records the addresses it is told to download, and the test then plays the
    // engine and starts them itself.
    EXPECT_THAT(web.downloads, ElementsAre("https://quillbay.kr/f", "https://quillbay.kr/g"));
    // These arrive with action 0, which is otherwise refused. They pass because the controller
    // itself asked for them after 허용.
    EXPECT_NE(start(*main, DownloadRequest{Url::parse("https://quillbay.kr/f"), 0}), nullptr);
    EXPECT_NE(start(*main, DownloadRequest{Url::parse("https://quillbay.kr/g"), 0}), nullptr);
    // The answer holds for the rest of that action.
    EXPECT_NE(start(*main, request), nullptr);
    EXPECT_TRUE(fake.application.sheets.empty());

    // 차단: nothing starts, and the action's later downloads are refused unasked.
    EXPECT_NE(start(*main, DownloadRequest{Url::parse("https://quillbay.kr/h"), 8}), nullptr);
    // Action 8 is new, so the earlier 허용 does not carry over and its second download raises a
    // question again.
    EXPECT_EQ(start(*main, DownloadRequest{Url::parse("https://quillbay.kr/i"), 8}), nullptr);
    fake.application.answerSheet(kAlertSecondButtonReturn);
    // Still the two addresses from the first question: 차단 does not start i again.
    EXPECT_EQ(web.downloads.size(), 2u);
    EXPECT_EQ(start(*main, DownloadRequest{Url::parse("https://quillbay.kr/j"), 8}), nullptr);
    EXPECT_TRUE(fake.application.sheets.empty());
}

TEST_F(DownloadsTest, LeftoversOfEarlierRunsGoUnlessHeldAndNothingElseIsTouched) {
    ASSERT_TRUE(fake.downloadFiles.makeFolder(folder));
    // The pattern is a dot, a name, a dot, six letters or digits, .part, and optionally
    // .wkdownload. The name may itself contain dots, as in .a.b.ZZZZZZ.
    const std::vector<std::string> ours = {".보고서.pdf.Ab12cd.part", ".보고서.pdf.Ab12cd.part.wkdownload",
                                           ".a.b.ZZZZZZ.part.wkdownload"};
    // Mostly near misses that must survive: no six-character part, five or seven characters, two
    // leading dots or none, a hyphen among the six, an ending after .part, and a space after the
    // first dot.
    const std::vector<std::string> theirs = {"보고서.pdf",         ".bashrc",         ".x.part",       ".a.ABCDE.part",
                                             ".a.ABCDEFG.part",    "..a.ABCDEF.part", "a.ABCDEF.part", ".a.AB-DEF.part",
                                             ".a.ABCDEF.part.old", ". a.ABCDEF.part"};
    for (const auto& name : ours) writeFile(folder + "/" + name, "x");
    for (const auto& name : theirs) writeFile(folder + "/" + name, "x");
    // A running download elsewhere: its temporary file is held, and so its stream stays too.
    auto held = fake.downloadFiles.createHeld(folder + "/.running.bin.Q1w2e3.part");
    ASSERT_NE(held, nullptr);
    writeFile(folder + "/.running.bin.Q1w2e3.part.wkdownload", "y");

    // The hold is on the .part file alone, yet its .wkdownload partner, written without a hold,
    // must stay with it.
    downloads.removeLeftovers();
    std::set<std::string> expected(theirs.begin(), theirs.end());
    expected.insert({".running.bin.Q1w2e3.part", ".running.bin.Q1w2e3.part.wkdownload"});
    EXPECT_EQ(namesIn(folder), expected);

    // Without the hold the pair counts as leftovers, and after a second sweep neither is there.
    held.reset();
    downloads.removeLeftovers();
    expected.erase(".running.bin.Q1w2e3.part");
    expected.erase(".running.bin.Q1w2e3.part.wkdownload");
    EXPECT_EQ(namesIn(folder), expected);
}

TEST_F(DownloadsTest, TheListShowsThisSessionsDownloadsAndOpensTheSavedOnes) {
    FakeDownload* first = start();
    ASSERT_NE(first, nullptr);
    run(*first, "a.pdf");
    first->handlers.ended(DownloadEnd::finished);
    FakeDownload* second = start();
    ASSERT_NE(second, nullptr);
    run(*second, "b.bin");
    downloads.showList();
    EXPECT_EQ(fake.application.downloadListPresented, 1);
    // The last value tells whether there is a saved file to open: true for the finished download,
    // false for the running one.
    EXPECT_THAT(fake.application.downloadList,
                ElementsAre(DownloadListItem{"a.pdf", "완료", true}, DownloadListItem{"b.bin", "내려받는 중", false}));
    // Kept up to date while it is open.
    second->handlers.ended(DownloadEnd::failed);
    // The end alone changes the row; showList is not called again.
    EXPECT_EQ(fake.application.downloadList[1], (DownloadListItem{"b.bin", "실패", false}));
    // Row 0 is the finished download, and its index has to lead back to the path it was saved
    // under.
    fake.application.downloadListChosen(0, DownloadButton::openFolder);
    EXPECT_THAT(fake.workspace.shownInFolder, ElementsAre(folder + "/a.pdf"));
}

TEST_F(DownloadsTest, DownloadsStillRunningWhenTheControllerGoesLeaveNoFile) {
    // Both variables live outside the inner block because they are checked after the controller in
    // it is gone.
    std::string temporary;
    bool destroyed = false;
    {
        Downloads scoped{platform};
        // Gives the second controller the fixture's lookup, so that it finds the same main window.
        scoped.browserForView = downloads.browserForView;
        auto download =
            std::make_unique<FakeDownload>(DownloadRequest{Url::parse("https://quillbay.kr/a"), 1}, &main->web());
        download->destroyed = &destroyed;
        FakeDownload* raw = download.get();
        scoped.started(std::move(download));
        // No bytes are written and no end is reported: deciding the destination is enough to
        // create the file.
        temporary = *raw->handlers.decideDestination("a.bin");
        EXPECT_TRUE(fs::exists(temporary));
    }
    // Released as the controller is destroyed: the main queue is not run here, unlike for a
    // download that has ended.
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(fs::exists(temporary));
}

}  // namespace
}  // namespace qb
