/*
 * Plays the last stretch of an update, when the image is ready and the app must quit so that the
 * installer can replace the bundle. Each test runs the launched app on fakes, answers the pages'
 * close requests by hand, then looks at installer launches, the terminate count and alerts. A page
 * that refuses leaves the update waiting until a quit, a closed main window or the note's install
 * button asks again. The note waits in the fake main queue after a refusal, so the order of
 * answers, queue runs and checks matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/launched_app.h"
#include "update/update_texts.h"

namespace qb {
namespace {

using ::testing::ElementsAre;

constexpr const char* kNoteTitle = "종료할 때 업데이트합니다";
constexpr const char* kNoteText = "새 버전을 받아 두었습니다. 퀼베이를 종료하면 새 버전을 설치하고 다시 엽니다.";

// The app launched from a bundle the installer script may replace, with a
// verified image ready: installing quits the app, and a page with a draft
// must have its say first.
class InstallOnQuitTest : public fake::LaunchedAppTest {
protected:
    std::string image;
    const Url fallback = *Url::parse("https://quillbay.kr/download/Quillbay-2.0.0.tar.gz");

    void SetUp() override {
        const std::string temp = fake.fileManager.tempDir;
        // The folder is named .app and holds an Info.plist, as the automatic install route
        // requires, and it is in place before the app is launched on it.
        fake.bundle.path = temp + "/Applications/Quillbay.app";
        std::filesystem::create_directories(fake.bundle.path);
        std::ofstream(fake.bundle.path + "/Info.plist") << "<plist/>";
        image = temp + "/Quillbay-2.0.0-ID.tar.gz";
        std::ofstream(image) << "abc";
        launch();
    }

    // As the download's end hands it over: busy, with the progress window up.
    void installUpdate() {
        // Both are set by hand because no download runs here; a page's refusal is later expected
        // to clear them again.
        updater->busy = true;
        updater->showProgress(progressText("2.0.0"));
        updater->install(image, fallback, "2.0.0");
    }
    int launches() const { return static_cast<int>(fake.taskLauncher.launches.size()); }
    void closeMainWindowAsTheUser() {
        // Asks the delegate first, as a window system does on a user's click, so that the delegate
        // can hold the close back while a page is asked.
        if (mainWindow().delegate->windowShouldClose(mainWindow())) mainWindow().close();
    }
    // The note that the update waits, each time it was shown.
    int notes() const {
        int count = 0;
        for (const auto& shown : fake.application.alerts) {
            // Matched by title, so that other alerts, such as the one for a failed install, are
            // not counted.
            if (shown.alert.messageText == kNoteTitle) ++count;
        }
        return count;
    }
    bool progressShown() const {
        for (fake::FakeWindow* window : fake.application.windows) {
            if (window->windowTitle == "퀼베이 업데이트") return true;
        }
        return false;
    }
    // A page keeps the user when the update would quit; the note is answered 나중에.
    void keepThePageAndLater() {
        installUpdate();
        // A failed ASSERT leaves only this helper, and the calling test would go on.
        ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
        mainWeb().answerClose(false);
        // The answer has to be queued first, because the note opens during the queue run and takes
        // its answer there.
        fake.application.modalAnswers.push_back({kAlertSecondButtonReturn, ""});
        fake.mainQueue.runUntilIdle();
    }
};

TEST_F(InstallOnQuitTest, EveryPageIsAskedPopupsFirstBeforeTheAppQuitsForTheUpdate) {
    Browser& popup = openPopup(*delegate->main);
    installUpdate();
    ASSERT_EQ(webOf(popup).closeRequests.size(), 1u);
    // Pages are asked one at a time: the main page's request appears only after the popup agrees,
    // and the installer starts only after the last yes.
    EXPECT_TRUE(mainWeb().closeRequests.empty());
    EXPECT_EQ(launches(), 0);
    webOf(popup).answerClose(true);
    ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
    EXPECT_EQ(launches(), 0);
    mainWeb().answerClose(true);

    ASSERT_EQ(launches(), 1);
    const std::vector<std::string>& arguments = fake.taskLauncher.launches[0].arguments;
    // The arguments come in the order the installer script is run with: script, process id, image,
    // bundle, identifier, version. at() throws on a short list instead of reading past its end.
    EXPECT_EQ(arguments.at(2), image);
    EXPECT_EQ(arguments.at(3), fake.bundle.path);
    EXPECT_EQ(arguments.at(5), "2.0.0");
    EXPECT_EQ(fake.application.terminateCount, 1);
    EXPECT_TRUE(fake.application.alerts.empty());
}

TEST_F(InstallOnQuitTest, APageThatKeepsTheUserHoldsTheUpdateUntilTheNextQuitAndItIsSaidOnce) {
    installUpdate();
    mainWeb().answerClose(false);
    EXPECT_EQ(launches(), 0);
    EXPECT_EQ(fake.application.terminateCount, 0);
    EXPECT_FALSE(updater->busy);
    EXPECT_FALSE(progressShown());
    EXPECT_TRUE(updater->installWaiting());
    // The image has to survive the refusal, since the later quit installs from it.
    EXPECT_TRUE(std::filesystem::exists(image));

    fake.application.modalAnswers.push_back({kAlertSecondButtonReturn, ""});
    fake.mainQueue.runUntilIdle();
    ASSERT_EQ(fake.application.alerts.size(), 1u);
    const Alert& note = fake.application.alerts[0].alert;
    EXPECT_EQ(note.messageText, kNoteTitle);
    EXPECT_EQ(note.informativeText, kNoteText);
    EXPECT_THAT(note.buttons, ElementsAre("지금 설치", "나중에"));
    // Buttons count from 0, so 1 is 나중에.
    EXPECT_EQ(note.defaultButton, 1u);  // Return keeps the app running
    EXPECT_EQ(launches(), 0);

    // The quit item: the page is asked again; when it lets go, the update is installed.
    delegate->terminateRequested();
    // An answered request leaves the list, so asking again shows as one entry, not two.
    ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
    mainWeb().answerClose(false);
    EXPECT_EQ(launches(), 0);
    EXPECT_EQ(fake.application.terminateCount, 0);
    delegate->terminateRequested();
    mainWeb().answerClose(true);
    ASSERT_EQ(launches(), 1);
    EXPECT_EQ(fake.taskLauncher.launches[0].arguments.at(2), image);
    EXPECT_EQ(fake.taskLauncher.launches[0].arguments.at(5), "2.0.0");
    EXPECT_EQ(fake.application.terminateCount, 1);
    fake.mainQueue.runUntilIdle();
    // The second refusal in between must not bring up the note again.
    EXPECT_EQ(notes(), 1);
}

TEST_F(InstallOnQuitTest, ClosingTheMainWindowInstallsAWaitingUpdate) {
    keepThePageAndLater();
    closeMainWindowAsTheUser();
    mainWeb().answerClose(true);
    EXPECT_EQ(launches(), 1);
    EXPECT_EQ(fake.application.terminateCount, 1);
}

TEST_F(InstallOnQuitTest, InstallNowAsksThePagesAgainAndSaysNothingMoreWhenOneStays) {
    installUpdate();
    mainWeb().answerClose(false);
    fake.application.modalAnswers.push_back({kAlertFirstButtonReturn, ""});  // 지금 설치
    // Pressing the install button during this queue run puts a new close request to the page,
    // which the next line expects.
    fake.mainQueue.runUntilIdle();
    ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
    mainWeb().answerClose(false);
    fake.mainQueue.runUntilIdle();
    EXPECT_EQ(notes(), 1);
    EXPECT_TRUE(updater->installWaiting());
    EXPECT_EQ(launches(), 0);

    // Asked for by the menu's check, the note comes again; this time the page lets go.
    fake.application.modalAnswers.push_back({kAlertFirstButtonReturn, ""});
    // A check the user asked for shows the note within the call, without a queue run, so its
    // answer is pushed beforehand.
    updater->check(true);
    EXPECT_EQ(notes(), 2);
    ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
    mainWeb().answerClose(true);
    EXPECT_EQ(launches(), 1);
    EXPECT_EQ(fake.application.terminateCount, 1);
}

TEST_F(InstallOnQuitTest, AWaitingUpdateIsNotFetchedAgainNorOfferedByTheTimer) {
    keepThePageAndLater();
    updater->check(false);
    // Moves the fake clock on by 21605 seconds, just past six hours, so that a timed check due in
    // that span would run. Neither it nor the direct check above may start a request or show
    // another alert.
    fake.mainQueue.advance(6 * 3600 + 5);
    EXPECT_TRUE(fake.fakeHTTP.dataRequests.empty());
    EXPECT_TRUE(fake.fakeHTTP.downloadURLs.empty());
    EXPECT_EQ(notes(), 1);
    EXPECT_EQ(fake.application.alerts.size(), 1u);
}

TEST_F(InstallOnQuitTest, AnUpdateReadyWhileAQuitAsksThePagesGoesWithThatQuit) {
    delegate->terminateRequested();
    ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
    // The quit's question is still open, so the update only joins it, and the single yes below
    // both installs and quits.
    installUpdate();
    EXPECT_EQ(mainWeb().closeRequests.size(), 1u);  // the question on screen is not asked twice
    EXPECT_TRUE(updater->installWaiting());
    mainWeb().answerClose(true);
    EXPECT_EQ(launches(), 1);
    EXPECT_EQ(fake.application.terminateCount, 1);
    fake.mainQueue.runUntilIdle();
    EXPECT_EQ(notes(), 0);  // the app ends for the install: nothing to say
}

TEST_F(InstallOnQuitTest, AfterTheMainWindowsCloseLetThePagesGoTheUpdateAsksNothingMore) {
    // Set before the window closes: a busy updater makes the app hide the window but hold off
    // terminating until the install arrives.
    updater->busy = true;
    closeMainWindowAsTheUser();
    mainWeb().answerClose(true);
    EXPECT_FALSE(mainWindow().visible);
    EXPECT_EQ(fake.application.terminateCount, 0);  // waiting for the update

    updater->install(image, fallback, "2.0.0");
    // The page agreed when the window closed, so the install goes ahead without a new request.
    EXPECT_TRUE(mainWeb().closeRequests.empty());
    EXPECT_EQ(launches(), 1);
    EXPECT_EQ(fake.application.terminateCount, 1);
}

TEST_F(InstallOnQuitTest, AWaitingUpdateThatCannotStartStillLetsTheAppQuit) {
    keepThePageAndLater();
    // Set only now, so that the update reaches its waiting state normally and fails when the quit
    // tries to start the installer.
    fake.fileManager.failAtomicWrites = true;
    fake.application.modalAnswers.push_back({kAlertSecondButtonReturn, ""});
    delegate->terminateRequested();
    mainWeb().answerClose(true);
    EXPECT_EQ(launches(), 0);
    // The first alert is the note from the helper, the second reports the failure.
    ASSERT_EQ(fake.application.alerts.size(), 2u);
    EXPECT_EQ(fake.application.alerts[1].alert.informativeText, "업데이트 준비에 실패했습니다.");
    EXPECT_FALSE(std::filesystem::exists(image));
    // The failed install drops the image and must not keep the app open.
    EXPECT_EQ(fake.application.terminateCount, 1);
}

}  // namespace
}  // namespace qb
