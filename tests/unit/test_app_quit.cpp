/*
 * Checks how the application ends, by the quit command or by closing the main window. Both ways go
 * through the same stages: a question about running downloads, then the pages, then the end, which
 * waits for a busy updater when the window was closed. The tests play the user and the pages by
 * answering sheets and close requests one at a time, checking in between that nothing has gone
 * ahead too early.
 */
#include <gtest/gtest.h>

#include "support/launched_app.h"

namespace qb {
namespace {

// Quitting: the quit item, and the main window's close on Linux.
class AppQuitTest : public fake::LaunchedAppTest {
protected:
    // Launches before the test body runs, so environment values set in a test come too late for
    // the launch.
    void SetUp() override { launch(); }
    // The user closes the main window (its close button or the close item).
    void closeMainWindowAsTheUser() {
        // The window closes at once only if its delegate agrees. Otherwise the delegate asks first
        // and closes the window itself later, once the pages have let go.
        if (mainWindow().delegate->windowShouldClose(mainWindow())) mainWindow().close();
    }
};

TEST_F(AppQuitTest, QuitAsksEveryPagePopupsFirstAndEndsOnlyWhenAllLetGo) {
    Browser& popup = openPopup(*delegate->main);
    // A popup opened from a popup gives a chain of three pages, asked in the order inner, popup,
    // main; each is asked only after the one before has agreed.
    Browser& inner = openPopup(popup);
    delegate->terminateRequested();
    // One page at a time, the innermost popup first.
    ASSERT_EQ(webOf(inner).closeRequests.size(), 1u);
    EXPECT_TRUE(webOf(popup).closeRequests.empty());
    EXPECT_TRUE(mainWeb().closeRequests.empty());
    webOf(inner).answerClose(true);
    ASSERT_EQ(webOf(popup).closeRequests.size(), 1u);
    webOf(popup).answerClose(true);
    ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
    EXPECT_EQ(fake.application.terminateCount, 0);
    mainWeb().answerClose(true);
    EXPECT_EQ(fake.application.terminateCount, 1);
}

TEST_F(AppQuitTest, APageThatStaysCancelsTheQuitAndALaterQuitAsksAgain) {
    delegate->terminateRequested();
    delegate->terminateRequested();  // pressed again while the page asks: nothing more
    ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
    mainWeb().answerClose(false);
    EXPECT_EQ(fake.application.terminateCount, 0);
    EXPECT_TRUE(mainWindow().visible);

    delegate->terminateRequested();
    // An answered request leaves the fake's list, so a size of one here is a new question from the
    // second quit.
    ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
    mainWeb().answerClose(true);
    EXPECT_EQ(fake.application.terminateCount, 1);
}

TEST_F(AppQuitTest, ClosingTheMainWindowQuitsAfterItsPagesLetGo) {
    closeMainWindowAsTheUser();
    EXPECT_TRUE(mainWindow().visible);  // the page is asked first
    ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
    // A page that stays keeps the window open and drops the whole attempt; the next close starts
    // from the beginning.
    mainWeb().answerClose(false);
    EXPECT_TRUE(mainWindow().visible);
    EXPECT_EQ(fake.application.terminateCount, 0);

    closeMainWindowAsTheUser();
    mainWeb().answerClose(true);
    EXPECT_FALSE(mainWindow().visible);
    EXPECT_EQ(fake.application.terminateCount, 1);
}

TEST_F(AppQuitTest, ClosingTheMainWindowDuringAnUpdateWaitsForItsEnd) {
    updater->busy = true;
    closeMainWindowAsTheUser();
    mainWeb().answerClose(true);
    EXPECT_FALSE(mainWindow().visible);
    EXPECT_EQ(fake.application.terminateCount, 0);
    // The window is already gone, but the application lives on for as long as the updater is busy,
    // however many intervals pass.
    fake.mainQueue.advance(AppDelegate::kUpdateWatchInterval * 5);
    EXPECT_EQ(fake.application.terminateCount, 0);

    updater->busy = false;
    // The updater is looked at once per interval, so the end comes at the next look, not at the
    // moment busy changes.
    fake.mainQueue.advance(AppDelegate::kUpdateWatchInterval);
    EXPECT_EQ(fake.application.terminateCount, 1);
}

TEST_F(AppQuitTest, ASecondLaunchDuringTheWaitKeepsTheAppRunning) {
    updater->busy = true;
    closeMainWindowAsTheUser();
    mainWeb().answerClose(true);
    fake.mainQueue.advance(AppDelegate::kUpdateWatchInterval);
    // Reopening calls off the pending end: the window is back, and the updater finishing later no
    // longer ends the application.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    EXPECT_TRUE(mainWindow().visible);
    updater->busy = false;
    fake.mainQueue.advance(AppDelegate::kUpdateWatchInterval * 3);
    EXPECT_EQ(fake.application.terminateCount, 0);
}

TEST_F(AppQuitTest, WhileDownloadsRunTheQuitAndTheMainWindowsCloseAskOnTheMainWindowFirst) {
    ASSERT_TRUE(fake.webEngine.downloadHandler);
    // Hands over a download the way the engine would, which leaves one running.
    fake.webEngine.downloadHandler(std::make_unique<fake::FakeDownload>(
        DownloadRequest{Url::parse("https://quillbay.kr/files/a.pdf"), 1}, &delegate->main->web()));
    ASSERT_EQ(delegate->downloads()->runningCount(), 1u);

    delegate->terminateRequested();
    delegate->terminateRequested();  // pressed again while it asks: nothing more
    ASSERT_EQ(fake.application.sheets.size(), 1u);
    EXPECT_EQ(fake.application.sheets[0].alert.messageText,
              "내려받는 중인 파일이 1개 있습니다. 종료하면 내려받기가 취소됩니다.");
    EXPECT_EQ(fake.application.sheets[0].window, &mainWindow());
    EXPECT_TRUE(mainWeb().closeRequests.empty());            // the pages come after
    fake.application.answerSheet(kAlertSecondButtonReturn);  // 취소
    // Cancelling stops at the first stage: no page is asked and the download goes on.
    EXPECT_TRUE(mainWeb().closeRequests.empty());
    EXPECT_EQ(fake.application.terminateCount, 0);
    EXPECT_EQ(delegate->downloads()->runningCount(), 1u);

    closeMainWindowAsTheUser();
    EXPECT_TRUE(mainWindow().visible);
    // Closing the window brings up the same question again, since the download is still running.
    ASSERT_EQ(fake.application.sheets.size(), 1u);
    fake.application.answerSheet(kAlertFirstButtonReturn);  // 종료
    ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
    mainWeb().answerClose(true);
    EXPECT_FALSE(mainWindow().visible);
    EXPECT_EQ(fake.application.terminateCount, 1);
}

TEST_F(AppQuitTest, WithoutRunningDownloadsNothingMoreIsAsked) {
    // Goes straight to the pages, with no sheet in between.
    delegate->terminateRequested();
    EXPECT_TRUE(fake.application.sheets.empty());
    ASSERT_EQ(mainWeb().closeRequests.size(), 1u);
}

}  // namespace
}  // namespace qb
