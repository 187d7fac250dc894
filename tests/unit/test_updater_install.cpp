/*
 * Drives an update from the offer through the download and digest check to the launch of the
 * installer script, and checks what is left behind at each point where it can stop. On success the
 * updater stays busy with its window open while the app is asked to quit. On failure it closes the
 * window, clears the busy flag and shows an alert, which has a button for the download address
 * when there is one to open. Tests of the transfer use a local server, and the others a recording
 * session or direct calls to install() and fail(). The order of steps is read from the event log
 * that the fakes share.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "support/updater_harness.h"
#include "update/installer_script.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using testing::CannedResponse;
using testing::downloadAndSettle;
using ::testing::ElementsAre;
using testing::feedJSON;
using testing::feedOf;
using ::testing::IsEmpty;
using testing::kImageBody;
using testing::kImageDigest;
using testing::readWholeFile;
using testing::Transport;
using testing::UpdaterHarness;

constexpr const char* kFailureTitle = "업데이트하지 못했습니다";
constexpr const char* kOpenInstead = "직접 받기";
constexpr const char* kClose = "닫기";
constexpr const char* kDownloadFailed = "파일을 받지 못했습니다. 인터넷 연결을 확인해 주세요.";
constexpr const char* kUnreadable = "받은 파일을 열 수 없습니다.";
constexpr const char* kDigestMismatch = "받은 파일이 손상되었습니다(확인값 불일치).";
constexpr const char* kBadURL = "업데이트 주소가 잘못되었습니다.";
constexpr const char* kPrepareFailed = "업데이트 준비에 실패했습니다.";
constexpr const char* kLaunchFailed = "업데이트를 시작하지 못했습니다.";
constexpr const char* kProgressTitle = "퀼베이 업데이트";
// Upper-case hexadecimal in groups of 8, 4, 4, 4 and 12. Used as part of a regular expression,
// since the value differs on each run.
constexpr const char* kUUID = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";

bool contains(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// --- the whole way through -------------------------------------------------------

TEST(UpdaterDownload, VerifiedImageGoesToTheInstallerScriptAndTheAppQuits) {
    UpdaterHarness harness;
    harness.server.route("/Quillbay-2.0.0.tar.gz", {200, {}, kImageBody});
    const UpdateFeed feed = feedOf("2.0.0", harness.server.url("/Quillbay-2.0.0.tar.gz"), kImageDigest);
    downloadAndSettle(harness, feed);

    auto& fake = harness.fake;
    const std::string temp = fake.fileManager.tempDir;
    // One launch is expected, and its details are examined one by one below.
    ASSERT_EQ(fake.taskLauncher.launches.size(), 1u);
    const fake::Launch& launch = fake.taskLauncher.launches[0];
    EXPECT_EQ(launch.executable, "/bin/bash");
    // Bash takes the first argument as the script to run, so the other five reach the script as $1
    // to $5: "4242", the downloaded archive, the path of the running bundle, the identifier and
    // the version. The script depends on these positions, so changing the order here means
    // changing the script too.
    ASSERT_EQ(launch.arguments.size(), 6u);
    const std::string& script = launch.arguments[0];
    EXPECT_TRUE(std::regex_match(script, std::regex(temp + "/qb-update-" + kUUID + "\\.sh"))) << script;
    // The script is written out from the constant built into the app, so the file must match it
    // byte for byte.
    EXPECT_EQ(readWholeFile(script), std::string(kLinuxInstallerScript));
    // The script is the only file written this way. The archive does not appear because it is
    // moved into place instead.
    EXPECT_THAT(fake.fileManager.atomicWrites, ElementsAre(script));
    EXPECT_EQ(launch.arguments[1], "4242");
    const std::string& image = launch.arguments[2];
    EXPECT_TRUE(std::regex_match(image, std::regex(temp + "/Quillbay-2\\.0\\.0-" + kUUID + "\\.tar\\.gz"))) << image;
    EXPECT_EQ(readWholeFile(image), kImageBody);
    EXPECT_EQ(launch.arguments[3], fake.bundle.path);
    // The identity the new bundle must carry: this app's identifier and the offered version.
    EXPECT_EQ(launch.arguments[4], "kr.quillbay.desktop");
    EXPECT_EQ(launch.arguments[5], "2.0.0");

    // Quitting follows a successful launch. No dialog may come up at this point, as it would hold
    // up the exit.
    EXPECT_EQ(fake.application.terminateCount, 1);
    EXPECT_TRUE(fake.application.alerts.empty());
    // Busy and on screen until the process ends.
    EXPECT_TRUE(harness.updater().busy);
    ASSERT_NE(harness.progress(), nullptr);
    EXPECT_TRUE(harness.progress()->visible);
    EXPECT_EQ(harness.progress()->closeCount, 0);
    EXPECT_EQ(harness.server.requests().at(0).method, "GET");
}

TEST(UpdaterDownload, DigestIsComparedCaseInsensitivelyOnTheFeedSideOnly) {
    struct Case {
        const char* name;
        std::optional<std::string> sha256;
        bool installs;
    };
    std::string upper = kImageDigest;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // Apart from letter case the feed's digest has to match exactly: a trailing blank, a line
    // break or a "sha256:" prefix is not stripped. An empty or absent digest counts as a mismatch
    // and does not skip the check, so a feed without one cannot install anything.
    const Case cases[] = {
        {"lower case", std::string(kImageDigest), true},
        {"upper case", upper, true},
        {"trailing blank", std::string(kImageDigest) + " ", false},
        {"trailing line break", std::string(kImageDigest) + "\n", false},
        {"algorithm prefix", "sha256:" + std::string(kImageDigest), false},
        {"another file's digest", std::string(64, '0'), false},
        {"empty", std::string(), false},
        {"absent", std::nullopt, false},
    };
    for (const Case& c : cases) {
        UpdaterHarness harness;
        harness.server.route("/image.tar.gz", {200, {}, kImageBody});
        const std::string url = harness.server.url("/image.tar.gz");
        downloadAndSettle(harness, feedOf("2.0.0", url, c.sha256));
        EXPECT_EQ(harness.fake.taskLauncher.launches.size(), c.installs ? 1u : 0u) << c.name;
        // Counting launches alone would also pass if the download had failed, so the message
        // confirms that the digest was what stopped the update.
        if (!c.installs) {
            ASSERT_EQ(harness.fake.application.alerts.size(), 1u) << c.name;
            EXPECT_EQ(harness.fake.application.alerts[0].alert.informativeText, kDigestMismatch) << c.name;
        }
    }
}

// --- failures ------------------------------------------------------------------

TEST(UpdaterDownload, EveryFailureClosesTheWindowFirstAndOffersTheDownloadURL) {
    struct Case {
        const char* name;
        CannedResponse answer;
        std::optional<std::string> sha256;
        // Breaks one part of the harness just before the download. Rows that need nothing of the
        // kind pass nullptr, which gives an empty function, so it is tested before it is called.
        std::function<void(UpdaterHarness&)> setUp;
        const char* message;
    };
    // The status is 200 and the body is 204,800 bytes long, but the connection ends partway. The
    // status alone would pass, so the updater has to notice the broken transfer itself.
    auto brokenBody = [] {
        CannedResponse answer{200, {}, std::string(200 * 1024, 'x')};
        answer.dropMidBody = true;
        return answer;
    };
    // The rows follow the order of the update: transfer, digest, moving the file, writing the
    // script, launching it. The 206 row carries the right body and digest and still fails, because
    // only 200 is accepted. Where the file cannot be moved, the message is that it cannot be
    // opened and not that the digest differs, so the two causes stay apart for the user.
    const Case cases[] = {
        {"404", {404, {}, kImageBody}, kImageDigest, nullptr, kDownloadFailed},
        {"304", {304, {}, ""}, kImageDigest, nullptr, kDownloadFailed},
        {"206", {206, {}, kImageBody}, kImageDigest, nullptr, kDownloadFailed},
        {"connection dropped mid-body", brokenBody(), kImageDigest, nullptr, kDownloadFailed},
        {"digest mismatch", {200, {}, "abd"}, kImageDigest, nullptr, kDigestMismatch},
        {"no digest", {200, {}, kImageBody}, std::nullopt, nullptr, kDigestMismatch},
        {"file cannot be moved into place, so not read",
         {200, {}, kImageBody},
         kImageDigest,
         [](UpdaterHarness& h) { h.fake.fileManager.tempDir += "/missing"; },
         kUnreadable},
        {"script cannot be written",
         {200, {}, kImageBody},
         kImageDigest,
         [](UpdaterHarness& h) { h.fake.fileManager.failAtomicWrites = true; },
         kPrepareFailed},
        {"bash cannot be launched",
         {200, {}, kImageBody},
         kImageDigest,
         [](UpdaterHarness& h) { h.fake.taskLauncher.result = false; },
         kLaunchFailed},
    };
    for (const Case& c : cases) {
        UpdaterHarness harness;
        // Kept because one row points tempDir at a folder that does not exist.
        const std::string realTemp = harness.fake.fileManager.tempDir;
        harness.server.route("/image.tar.gz", c.answer);
        if (c.setUp) c.setUp(harness);
        // The second button is "닫기". With it the test can show that the address is offered but not
        // opened unless the user asks for it.
        harness.fake.application.modalAnswers.push_back({kAlertSecondButtonReturn, ""});
        const std::string url = harness.server.url("/image.tar.gz");
        downloadAndSettle(harness, feedOf("2.0.0", url, c.sha256));

        auto& application = harness.fake.application;
        ASSERT_EQ(application.alerts.size(), 1u) << c.name;
        // Each recorded alert keeps the events logged up to that moment next to its content, so
        // the order of window and dialog can still be checked after both are done.
        const Alert& alert = application.alerts[0].alert;
        EXPECT_EQ(alert.messageText, kFailureTitle) << c.name;
        EXPECT_EQ(alert.informativeText, c.message) << c.name;
        EXPECT_THAT(alert.buttons, ElementsAre(kOpenInstead, kClose)) << c.name;
        // The window had closed by the time the dialog came up.
        EXPECT_TRUE(contains(application.alerts[0].events, std::string("close ") + kProgressTitle)) << c.name;
        EXPECT_EQ(harness.progress(), nullptr) << c.name;
        // The updater must also let go of its own pointer, not just close the window, so that the
        // next download starts with a new one.
        EXPECT_EQ(harness.updater().progressWindow, nullptr) << c.name;
        EXPECT_FALSE(harness.updater().busy) << c.name;
        EXPECT_EQ(application.terminateCount, 0) << c.name;
        EXPECT_THAT(harness.fake.workspace.opened, IsEmpty()) << c.name;  // "닫기" opens nothing
        harness.fake.fileManager.tempDir = realTemp;                      // so that the fake cleans up
    }
}

// The session's word for a full disk: the user is told so, not to check the connection.
TEST(UpdaterDownload, ADiskFullDuringTheDownloadSaysSo) {
    UpdaterHarness harness(Transport::Fake);
    harness.fake.application.modalAnswers.push_back({kAlertSecondButtonReturn, ""});
    const UpdateFeed feed = feedOf("2.0.0", "https://quillbay.kr/Quillbay-2.0.0.tar.gz");
    harness.updater().download(feed, *feed.linux);
    ASSERT_EQ(harness.fake.fakeHTTP.downloadCompletions.size(), 1u);
    // Reports an error and no file together with a 200 response. The error has to be looked at as
    // well as the status, and this particular error selects its own message in place of the
    // general download failure.
    harness.fake.fakeHTTP.downloadCompletions[0](std::nullopt, URLResponse{true, 200}, std::string(kDiskFullError));
    harness.fake.mainQueue.runUntilIdle();
    ASSERT_EQ(harness.fake.application.alerts.size(), 1u);
    EXPECT_EQ(harness.fake.application.alerts[0].alert.informativeText,
              "디스크 공간이 부족합니다. 공간을 비운 뒤 다시 시도해 주세요.");
    EXPECT_THAT(harness.fake.application.alerts[0].alert.buttons, ElementsAre(kOpenInstead, kClose));
    EXPECT_FALSE(harness.updater().busy);
}

TEST(UpdaterDownload, OpenInsteadOpensTheDownloadAddressOnTheFirstButton) {
    UpdaterHarness harness;
    harness.server.route("/image.tar.gz", {404, {}, ""});
    const std::string url = harness.server.url("/image.tar.gz");
    // No modal answer is queued here, and the fake then answers with the first button, which is
    // "직접 받기". The address opened is the one from the feed.
    downloadAndSettle(harness, feedOf("2.0.0", url, kImageDigest));
    EXPECT_THAT(harness.fake.workspace.opened, ElementsAre(url));
}

TEST(UpdaterDownload, UnusableAddressFailsBeforeAnythingStarts) {
    UpdaterHarness harness(Transport::Fake);
    Updater& updater = harness.updater();
    // An empty string stands for an address that cannot be used. It is caught before the busy
    // flag, the window and the request, so there is nothing to undo.
    const UpdateFeed feed = feedOf("2.0.0", "", kImageDigest);
    updater.download(feed, *feed.linux);

    auto& application = harness.fake.application;
    ASSERT_EQ(application.alerts.size(), 1u);
    EXPECT_EQ(application.alerts[0].alert.messageText, kFailureTitle);
    EXPECT_EQ(application.alerts[0].alert.informativeText, kBadURL);
    // No button offers a direct download, since there is no usable address to open.
    EXPECT_THAT(application.alerts[0].alert.buttons, IsEmpty());
    EXPECT_THAT(harness.fake.workspace.opened, IsEmpty());
    EXPECT_THAT(harness.fake.fakeHTTP.downloadURLs, IsEmpty());
    EXPECT_FALSE(contains(harness.fake.events, "makeKeyAndOrderFront"));
    EXPECT_FALSE(updater.busy);
}

TEST(UpdaterDownload, OneDownloadAtATime) {
    UpdaterHarness harness(Transport::Fake);
    Updater& updater = harness.updater();
    const UpdateFeed feed = feedOf("2.0.0", "https://quillbay.kr/a.tar.gz", kImageDigest);
    updater.download(feed, *feed.linux);
    // The first call has set the busy flag and its request is still open. The second download and
    // the offer must both return without a word: no second request, no second window, no dialog.
    updater.download(feed, *feed.linux);
    updater.offer(feed, *feed.linux);
    EXPECT_EQ(harness.fake.fakeHTTP.downloadURLs.size(), 1u);
    EXPECT_EQ(harness.fake.application.windows.size(), 1u);
    EXPECT_TRUE(harness.fake.application.alerts.empty());
    EXPECT_TRUE(updater.busy);
}

TEST(UpdaterDownload, TwoDownloadsOfOneVersionGetDifferentFiles) {
    UpdaterHarness harness;
    harness.server.route("/image.tar.gz", {200, {}, kImageBody});
    const UpdateFeed feed = feedOf("2.0.0", harness.server.url("/image.tar.gz"), kImageDigest);
    // The fake launcher runs no script, so each image stays where the download put it.
    downloadAndSettle(harness, feed);
    // A successful update leaves the updater busy, as the process is expected to end. The fake
    // application only counts the request to quit, so the flag is cleared by hand to let a second
    // download in.
    harness.updater().busy = false;
    harness.updater().download(feed, *feed.linux);
    // The first launch is already on record, so the wait is for a count of two.
    harness.pumpUntil([&] { return harness.fake.taskLauncher.launches.size() == 2; });
    std::vector<std::string> images;
    for (const auto& entry : fs::directory_iterator(harness.fake.fileManager.tempDir)) {
        // The final hyphen is where the unique part of the name begins. The prefix leaves out the
        // installer scripts, which are in the same folder under "qb-update-". Two matches mean
        // that the second download did not replace the first file.
        if (entry.path().filename().string().starts_with("Quillbay-2.0.0-")) images.push_back(entry.path());
    }
    EXPECT_EQ(images.size(), 2u);
}

// --- the progress window ---------------------------------------------------------

TEST(UpdaterProgress, SmallFixedWindowWithLabelAndBar) {
    UpdaterHarness harness(Transport::Fake);
    const UpdateFeed feed = feedOf("2.0.0", "https://quillbay.kr/a.tar.gz", kImageDigest);
    harness.updater().download(feed, *feed.linux);

    fake::FakeWindow* window = harness.progress();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(harness.updater().progressWindow.get(), window);
    // The label and the bar are 300 wide with 20 on either side, which fills the width of 340.
    // Vertically the bar covers 24 to 44 and the label 52 to 72, so they are 8 apart.
    EXPECT_EQ(window->rect, (Rect{0, 0, 340, 96}));
    EXPECT_EQ(window->styleMask, WindowStyle::Titled);  // not closable, minimisable or resizable
    EXPECT_EQ(window->progressText, "퀼베이 2.0.0 받는 중…");
    EXPECT_EQ(window->progressLabelFrame, (Rect{20, 52, 300, 20}));
    EXPECT_EQ(window->progressBarFrame, (Rect{20, 24, 300, 20}));
    // Centred before it is shown, so the user does not see it jump.
    EXPECT_THAT(window->calls, ElementsAre("center", "makeKeyAndOrderFront"));
    EXPECT_TRUE(window->visible);
    // Starting a download does not bring the app to the front by itself; that belongs to the
    // offer.
    EXPECT_EQ(harness.fake.application.activateCount, 0);
    EXPECT_THAT(harness.fake.fakeHTTP.downloadURLs, ElementsAre("https://quillbay.kr/a.tar.gz"));
}

// --- the offer -----------------------------------------------------------------

TEST(UpdaterOffer, AsksFirstAndDownloadsOnlyOnTheFirstButton) {
    const std::string sentence = "업데이트하면 앱이 잠깐 닫혔다가 다시 열립니다. 로그인은 그대로 유지됩니다.";
    struct Case {
        std::optional<std::string> notes;
        ModalResponse answer;
        std::string text;
    };
    // The answers alternate, so both buttons are tried with and without notes. Notes of a single
    // blank are not treated as empty and keep their own paragraph.
    const Case cases[] = {
        {std::nullopt, kAlertFirstButtonReturn, "퀼베이 2.0.0 (지금 1.3.0)\n\n" + sentence},
        {"", kAlertSecondButtonReturn, "퀼베이 2.0.0 (지금 1.3.0)\n\n" + sentence},
        {"빨라졌습니다.\n고쳤습니다.", kAlertFirstButtonReturn,
         "퀼베이 2.0.0 (지금 1.3.0)\n\n빨라졌습니다.\n고쳤습니다.\n\n" + sentence},
        {" ", kAlertSecondButtonReturn, "퀼베이 2.0.0 (지금 1.3.0)\n\n \n\n" + sentence},
    };
    for (const Case& c : cases) {
        UpdaterHarness harness(Transport::Fake);
        UpdateFeed feed = feedOf("2.0.0", "https://quillbay.kr/a.tar.gz", kImageDigest);
        feed.notes = c.notes;
        harness.fake.application.modalAnswers.push_back({c.answer, ""});
        // offer() runs the dialog before it returns, so the answer has to be queued first and
        // everything can be checked right after the call.
        harness.updater().offer(feed, *feed.linux);

        ASSERT_EQ(harness.fake.application.alerts.size(), 1u);
        const Alert& alert = harness.fake.application.alerts[0].alert;
        EXPECT_EQ(alert.messageText, "새 버전이 있습니다");
        EXPECT_EQ(alert.informativeText, c.text);
        EXPECT_THAT(alert.buttons, ElementsAre("업데이트", "나중에"));
        EXPECT_THAT(harness.fake.events, ::testing::Contains("activate"));
        EXPECT_EQ(harness.fake.events.front(), "activate");  // brought to the front before the dialog
        const bool accepted = c.answer == kAlertFirstButtonReturn;
        EXPECT_EQ(harness.fake.fakeHTTP.downloadURLs.size(), accepted ? 1u : 0u);
        // Accepting goes straight on to the download, which sets the flag. Declining has to leave
        // it clear for the next check.
        EXPECT_EQ(harness.updater().busy, accepted);
    }
}

TEST(UpdaterOffer, AutoAcceptDownloadsWithoutAnyDialog) {
    UpdaterHarness harness;
    // With this variable set, the offer goes directly to the download: no dialog, and no
    // activation of the app either. The rest is the ordinary path, digest check included.
    harness.fake.processInfo.env["QB_UPDATE_AUTO"] = "1";
    harness.server.route("/image.tar.gz", {200, {}, kImageBody});
    harness.server.route("/version.json",
                         {200, {}, feedJSON("2.0.0", harness.server.url("/image.tar.gz"), kImageDigest)});
    Updater& updater = harness.updater();
    updater.check(false);
    // Stops on the request to quit or on any alert, so a failed update ends the wait and shows up
    // in the checks below.
    harness.pumpUntil(
        [&] { return harness.fake.application.terminateCount > 0 || !harness.fake.application.alerts.empty(); });

    EXPECT_TRUE(harness.fake.application.alerts.empty());
    EXPECT_EQ(harness.fake.application.activateCount, 0);
    EXPECT_EQ(harness.fake.taskLauncher.launches.size(), 1u);
    EXPECT_EQ(harness.fake.application.terminateCount, 1);
}

// --- install -------------------------------------------------------------------

// An updater in the middle of an update: busy, with its progress window.
Updater& midUpdate(UpdaterHarness& harness) {
    Updater& updater = harness.updater();
    // The state download() leaves behind while it runs. Setting it up directly lets a test call
    // install() without a transfer, and lets it see that a failure clears both the flag and the
    // window.
    updater.busy = true;
    updater.showProgress("퀼베이 2.0.0 받는 중…");
    return updater;
}

TEST(UpdaterInstall, UnwritableAppFolderOpensTheImageAndExplains) {
    UpdaterHarness harness(Transport::Fake);
    harness.target = &kMacUpdateTarget;
    // Marks the app itself as something that cannot be replaced. With this target the updater then
    // leaves the last step to the user: it opens the image and explains, and neither writes a
    // script nor quits.
    harness.fake.fileManager.unreplaceablePaths.insert(harness.fake.bundle.path);
    Updater& updater = midUpdate(harness);
    const Url fallback = *Url::parse("https://quillbay.kr/a.tar.gz");
    // Drops the events from showing the window, so the list below holds only what install() did.
    harness.fake.events.clear();
    // The path has Korean letters and a blank to show that it is encoded when made into a URL. "새"
    // is the bytes EC 83 88 in UTF-8, so it becomes %EC%83%88, and the blank becomes %20.
    updater.install("/tmp/새 폴더/Quillbay-2.0.0-X.tar.gz", fallback, "2.0.0");

    // The image is opened before the dialog runs, because the dialog's text speaks of a window
    // that is already open. The fallback address is not used.
    EXPECT_THAT(harness.fake.events,
                ElementsAre(std::string("close ") + kProgressTitle,
                            "openURL file:///tmp/%EC%83%88%20%ED%8F%B4%EB%8D%94/Quillbay-2.0.0-X.tar.gz",
                            "runModal 새 버전을 열었습니다"));
    const Alert& alert = harness.fake.application.alerts.at(0).alert;
    EXPECT_EQ(alert.informativeText, "열린 창에서 「퀼베이」을 응용 프로그램 폴더로 끌어다 놓아 바꿔 주세요.");
    EXPECT_THAT(alert.buttons, IsEmpty());
    EXPECT_FALSE(updater.busy);
    EXPECT_EQ(updater.progressWindow, nullptr);
    EXPECT_TRUE(harness.fake.taskLauncher.launches.empty());
    EXPECT_TRUE(harness.fake.fileManager.atomicWrites.empty());
    EXPECT_EQ(harness.fake.application.terminateCount, 0);
}

TEST(UpdaterInstall, FailedLaunchLeavesTheScriptBehind) {
    UpdaterHarness harness(Transport::Fake);
    harness.fake.taskLauncher.result = false;
    Updater& updater = midUpdate(harness);
    harness.fake.application.modalAnswers.push_back({kAlertFirstButtonReturn, ""});
    updater.install("/tmp/image.tar.gz", *Url::parse("https://quillbay.kr/a.tar.gz"), "2.0.0");

    // The script is written before the launch is tried, and a failed launch does not remove it.
    // Only the launch failed, so the user gets that message and, with the first button, the
    // download address.
    ASSERT_EQ(harness.fake.fileManager.atomicWrites.size(), 1u);
    EXPECT_TRUE(fs::exists(harness.fake.fileManager.atomicWrites[0]));
    EXPECT_EQ(harness.fake.application.alerts.at(0).alert.informativeText, kLaunchFailed);
    EXPECT_THAT(harness.fake.workspace.opened, ElementsAre("https://quillbay.kr/a.tar.gz"));
    EXPECT_EQ(harness.fake.application.terminateCount, 0);
}

TEST(UpdaterInstall, TemporaryDirectoryThatCannotBeWrittenStopsBeforeTheLaunch) {
    UpdaterHarness harness(Transport::Fake);
    // The real file manager, with its temporary directory gone.
    const std::string gone = harness.fake.fileManager.tempDir + "/gone";
    const char* old = std::getenv("TMPDIR");
    // Copied into a string before setenv, because the pointer from getenv may no longer be valid
    // once the variable has changed. The optional also keeps an unset variable apart from an empty
    // one.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TMPDIR", gone.c_str(), 1);
    posix::PosixFileManager files;
    fake::FakePlatform& f = harness.fake;
    // The same fakes as in the harness except for the file manager. The members are filled by
    // position, so files has to stand exactly where the fake file manager would.
    Platform platform{f.application, f.webEngine,     f.mainQueue,     f.workspace,     f.pasteboard,
                      f.bundle,      f.processInfo,   f.standardError, files,           f.taskLauncher,
                      f.fakeHTTP,    f.notifications, f.downloadFiles, f.networkMonitor};
    // A separate updater built on this platform, since the one in the harness would go on using
    // the fake file manager.
    Updater updater(platform);
    updater.busy = true;
    updater.showProgress("퀼베이 2.0.0 받는 중…");
    updater.install("/tmp/image.tar.gz", *Url::parse("https://quillbay.kr/a.tar.gz"), "2.0.0");
    // Restored before the first check, because a failing ASSERT leaves the function at once and
    // later tests would then run with a temporary directory that does not exist.
    if (saved) {
        setenv("TMPDIR", saved->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }

    ASSERT_EQ(f.application.alerts.size(), 1u);
    EXPECT_EQ(f.application.alerts[0].alert.informativeText, kPrepareFailed);
    EXPECT_THAT(f.application.alerts[0].alert.buttons, ElementsAre(kOpenInstead, kClose));
    EXPECT_TRUE(f.taskLauncher.launches.empty());
    EXPECT_EQ(f.application.terminateCount, 0);
    EXPECT_FALSE(updater.busy);
    // The updater reports the failure and does not create the directory on its own.
    EXPECT_FALSE(fs::exists(gone));
}

// --- fail ----------------------------------------------------------------------

TEST(UpdaterFail, ButtonsAndOpeningFollowOpenInsteadAndTheAnswer) {
    struct Case {
        bool withURL;
        bool withWindow;
        ModalResponse answer;
        std::vector<std::string> buttons;
        bool opens;
    };
    // The buttons depend on the address alone, and the window has no influence on them. Without an
    // address the first answer opens nothing, although it is the same value that opens the
    // download when there is one. Rows without a window show that fail() also works before any
    // progress has been shown.
    const Case cases[] = {
        {true, true, kAlertFirstButtonReturn, {kOpenInstead, kClose}, true},
        {true, true, kAlertSecondButtonReturn, {kOpenInstead, kClose}, false},
        {false, true, kAlertFirstButtonReturn, {}, false},
        {false, false, kAlertFirstButtonReturn, {}, false},
        {true, false, kAlertFirstButtonReturn, {kOpenInstead, kClose}, true},
    };
    for (const Case& c : cases) {
        UpdaterHarness harness(Transport::Fake);
        Updater& updater = harness.updater();
        updater.busy = true;
        if (c.withWindow) updater.showProgress("퀼베이 2.0.0 받는 중…");
        // Setting up the window logs events of its own. They are cleared so that the whole log can
        // be compared with the expected list.
        harness.fake.events.clear();
        harness.fake.application.modalAnswers.push_back({c.answer, ""});
        const std::optional<Url> url = c.withURL ? Url::parse("https://quillbay.kr/a.tar.gz") : std::nullopt;
        updater.fail("무언가 잘못되었습니다.", url);

        // The full sequence is close, dialog, then the browser. The window goes first so that it
        // does not stay up during the dialog, and the address can only open after the answer is
        // known. With an address, a window and the first button all three entries are present;
        // with none of them only the dialog remains.
        std::vector<std::string> expected;
        if (c.withWindow) expected.push_back(std::string("close ") + kProgressTitle);
        expected.push_back(std::string("runModal ") + kFailureTitle);
        if (c.opens) expected.push_back("openURL https://quillbay.kr/a.tar.gz");
        EXPECT_EQ(harness.fake.events, expected);
        ASSERT_EQ(harness.fake.application.alerts.size(), 1u);
        EXPECT_EQ(harness.fake.application.alerts[0].alert.informativeText, "무언가 잘못되었습니다.");
        EXPECT_EQ(harness.fake.application.alerts[0].alert.buttons, c.buttons);
        // Both are reset whatever the answer was, so the user can try again without restarting the
        // app.
        EXPECT_FALSE(updater.busy);
        EXPECT_EQ(updater.progressWindow, nullptr);
        EXPECT_EQ(harness.fake.application.activateCount, 0);
    }
}

}  // namespace
}  // namespace qb
