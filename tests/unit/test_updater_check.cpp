/*
 * Runs update checks against a local HTTP server, a file URL or a recording session, and compares
 * the dialogs that result. A check sends one feed request, its completion is handed to the main
 * queue, and only when that queue runs does the updater show an offer, an up-to-date notice or a
 * failure. Manual checks show each of these outcomes, while automatic ones show nothing but an
 * offer. The later tests call the recorded completions by hand and move a fake clock, which pins
 * down threading, the busy flag and the schedule.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/updater_harness.h"

namespace qb {
namespace {

using testing::CannedResponse;
using ::testing::ElementsAre;
using testing::feedJSON;
using testing::Transport;
using testing::UpdaterHarness;

constexpr const char* kFailureTitle = "업데이트 정보를 가져오지 못했습니다";
constexpr const char* kFailureText = "인터넷 연결을 확인한 뒤 다시 시도해 주세요.";
constexpr const char* kUpToDateTitle = "최신 버전입니다";
// The 1.3.0 here and in kOfferText is the version the harness's bundle reports unless a test
// changes it, so the feed versions below are older or newer relative to it.
constexpr const char* kUpToDateText = "퀼베이 1.3.0 — 지금 쓰고 계신 버전이 가장 최신입니다.";
constexpr const char* kOfferTitle = "새 버전이 있습니다";
constexpr const char* kOfferText =
    "퀼베이 2.0.0 (지금 1.3.0)\n\n업데이트하면 앱이 잠깐 닫혔다가 다시 열립니다. 로그인은 그대로 유지됩니다.";

const std::string kImageURL = "https://quillbay.kr/download/Quillbay-2.0.0.tar.gz";

// The visible part of a recorded alert, with equality so that whole dialogs can be matched in one
// step. The stream operator makes a failed match print the title, text and buttons.
struct Dialog {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    bool operator==(const Dialog&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Dialog& d) {
        out << d.title << " / " << d.text << " /";
        for (const auto& b : d.buttons) out << " [" << b << "]";
        return out;
    }
};

std::vector<Dialog> dialogs(const fake::FakeApplication& application) {
    std::vector<Dialog> shown;
    for (const auto& alert : application.alerts) {
        shown.push_back({alert.alert.messageText, alert.alert.informativeText, alert.alert.buttons});
    }
    return shown;
}

// One check against the local server; the offer, if any, is declined.
std::vector<Dialog> runCheck(UpdaterHarness& harness, bool manual) {
    // Queued before the check because the offer asks for its answer while the main queue is being
    // run. The second button is "나중에", so no download follows and the updater is idle again
    // afterwards.
    harness.fake.application.modalAnswers.push_back({kAlertSecondButtonReturn, ""});
    harness.updater().check(manual);
    // The answer arrives through the main queue, so no dialog can be read before this wait has run
    // the queued completion.
    EXPECT_TRUE(harness.fake.mainQueue.waitAndRun(30));
    return dialogs(harness.fake.application);
}

// One feed answer with its result for both kinds of check. Each row must set manualDialog, since
// the manual test dereferences it without looking.
struct FeedCase {
    const char* name;
    CannedResponse answer;
    std::optional<Dialog> manualDialog;  // what a manual check shows
    bool offers;                         // an automatic check shows the offer too
};

const Dialog kFailure{kFailureTitle, kFailureText, {}};
const Dialog kUpToDate{kUpToDateTitle, kUpToDateText, {}};
const Dialog kOffer{kOfferTitle, kOfferText, {"업데이트", "나중에"}};

std::vector<FeedCase> feedCases() {
    const std::string newer = feedJSON("2.0.0", kImageURL, "00");
    return {
        {"newer with a linux asset", {200, {}, newer}, kOffer, true},
        {"same version", {200, {}, feedJSON("1.3.0", kImageURL)}, kUpToDate, false},
        {"same version, longer form", {200, {}, feedJSON("1.3.0.0", kImageURL)}, kUpToDate, false},
        {"older version", {200, {}, feedJSON("1.2.9", kImageURL)}, kUpToDate, false},
        {"newer without a linux asset", {200, {}, feedJSON("2.0.0", std::nullopt)}, kFailure, false},
        {"older without a linux asset", {200, {}, feedJSON("1.0", std::nullopt)}, kFailure, false},
        {"204 with a feed", {204, {}, ""}, kFailure, false},
        {"304", {304, {}, ""}, kFailure, false},
        {"404 with a feed body", {404, {}, newer}, kFailure, false},
        {"500 with a feed body", {500, {}, newer}, kFailure, false},
        {"invalid JSON", {200, {}, "{\"version\": "}, kFailure, false},
        {"empty body", {200, {}, ""}, kFailure, false},
        {"version as a number", {200, {}, R"({"version": 2, "linux": {"url": "x"}})"}, kFailure, false},
        {"redirected to the feed", {302, {{"Location", "/real.json"}}, ""}, kOffer, true},
    };
}

TEST(UpdaterCheck, ManualCheckShowsTheOutcomeOfEachFeedAnswer) {
    for (const FeedCase& c : feedCases()) {
        // A new harness for each row keeps alerts, queued answers and the busy flag of one case
        // out of the next.
        UpdaterHarness harness;
        harness.server.route("/version.json", c.answer);
        harness.server.route("/real.json", {200, {}, feedJSON("2.0.0", kImageURL, "00")});
        EXPECT_THAT(runCheck(harness, true), ElementsAre(*c.manualDialog)) << c.name;
        // The check must leave the updater idle whatever the outcome, a declined offer included,
        // or the next check would be ignored.
        EXPECT_FALSE(harness.updater().busy) << c.name;
        EXPECT_EQ(harness.progress(), nullptr) << c.name;
    }
}

TEST(UpdaterCheck, AutomaticCheckIsSilentUnlessThereIsSomethingToOffer) {
    for (const FeedCase& c : feedCases()) {
        UpdaterHarness harness;
        harness.server.route("/version.json", c.answer);
        harness.server.route("/real.json", {200, {}, feedJSON("2.0.0", kImageURL, "00")});
        const std::vector<Dialog> shown = runCheck(harness, false);
        if (c.offers) {
            EXPECT_THAT(shown, ElementsAre(kOffer)) << c.name;
        } else {
            EXPECT_TRUE(shown.empty()) << c.name;
        }
        // The app is brought to the front only when an automatic check has something to show; a
        // silent failure must not take the focus from the user.
        EXPECT_EQ(harness.fake.application.activateCount, c.offers ? 1 : 0) << c.name;
    }
}

TEST(UpdaterCheck, FeedRequestCarriesTheUserAgentAndNothingElse) {
    // The agent needs a version that is present and is a string. A missing key and an integer 2
    // both fall back to "0", so the integer is not turned into "2".
    const std::pair<std::optional<PlistValue>, const char*> versions[] = {
        {PlistValue{std::string("1.3.0")}, "QuillbayDesktop/1.3.0 (linux)"},
        {std::nullopt, "QuillbayDesktop/0 (linux)"},
        {PlistValue{std::int64_t{2}}, "QuillbayDesktop/0 (linux)"},
    };
    for (const auto& [version, agent] : versions) {
        UpdaterHarness harness;
        if (version) {
            harness.fake.bundle.info["CFBundleShortVersionString"] = *version;
        } else {
            harness.fake.bundle.info.erase("CFBundleShortVersionString");
        }
        // Any readable feed would do, since only the request recorded by the server is examined.
        harness.server.route("/version.json", {200, {}, feedJSON("0", kImageURL)});
        runCheck(harness, true);
        const auto requests = harness.server.requests();
        ASSERT_EQ(requests.size(), 1u) << agent;
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, "/version.json");
        EXPECT_EQ(requests[0].header("User-Agent"), agent);
        EXPECT_EQ(requests[0].header("Accept"), std::nullopt);
        EXPECT_EQ(requests[0].headers.size(), 2u) << "Host and User-Agent only";
    }
}

TEST(UpdaterCheck, FeedAtAFileURLIsReadLikeAnAnswerWith200) {
    UpdaterHarness harness;
    const std::string feedPath = harness.fake.fileManager.tempDir + "/version.json";
    std::ofstream(feedPath) << feedJSON("1.3.0", kImageURL);
    harness.fake.processInfo.env["QB_UPDATE_FEED"] = "file://" + feedPath;
    EXPECT_THAT(runCheck(harness, true), ElementsAre(kUpToDate));

    UpdaterHarness missing;
    missing.fake.processInfo.env["QB_UPDATE_FEED"] = "file://" + missing.fake.fileManager.tempDir + "/none.json";
    EXPECT_THAT(runCheck(missing, true), ElementsAre(kFailure));
}

TEST(UpdaterCheck, UnreachableFeedFailsLikeAnyOtherFailure) {
    int port = 0;
    {
        // The probe server only supplies a port number. It is destroyed at the end of this block,
        // before the checks run, so that the connection finds no server of this test.
        testing::TestHttpServer probe;
        port = probe.port();
    }
    for (const bool manual : {true, false}) {
        UpdaterHarness harness;
        harness.fake.processInfo.env["QB_UPDATE_FEED"] = "http://127.0.0.1:" + std::to_string(port) + "/version.json";
        const auto shown = runCheck(harness, manual);
        if (manual) {
            EXPECT_THAT(shown, ElementsAre(kFailure));
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

// --- with the recording session -------------------------------------------------

TEST(UpdaterCheck, RequestIsAGetOfTheFeedWithoutCacheA15SecondTimeoutAndA1MiBBound) {
    UpdaterHarness harness(Transport::Fake);
    harness.fake.processInfo.env["QB_UPDATE_FEED"] = "https://example.org/feed.json";
    harness.updater().check(false);
    // The request is recorded during check() itself, so it can be examined without running the
    // main queue.
    ASSERT_EQ(harness.fake.fakeHTTP.dataRequests.size(), 1u);
    const HTTPRequest& request = harness.fake.fakeHTTP.dataRequests[0];
    EXPECT_EQ(request.url.absoluteString(), "https://example.org/feed.json");
    EXPECT_EQ(request.cachePolicy, CachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    EXPECT_EQ(request.timeoutInterval, 15.0);
    // The session stops a longer body as it arrives, rather than buffering it whole.
    EXPECT_EQ(request.maxBodyBytes, std::size_t{1} << 20);
    // User-Agent is the one header the updater sets. The Host header counted in the local server
    // test is added by the transport.
    EXPECT_THAT(request.headers,
                ElementsAre(std::pair<std::string, std::string>("User-Agent", "QuillbayDesktop/1.3.0 (linux)")));
}

TEST(UpdaterCheck, CompletionWaitsForTheMainQueue) {
    UpdaterHarness harness(Transport::Fake);
    harness.updater().check(true);
    ASSERT_EQ(harness.fake.fakeHTTP.dataCompletions.size(), 1u);
    // Completes the request from another thread, as a real session may. The join makes sure the
    // completion has returned before the alerts are read, so an empty list means that the dialog
    // was left to the main queue. The single job run afterwards is what shows it.
    std::thread([&] {
        harness.fake.fakeHTTP.dataCompletions[0](std::nullopt, std::nullopt, std::string("offline"));
    }).join();
    EXPECT_TRUE(harness.fake.application.alerts.empty());
    EXPECT_EQ(harness.fake.mainQueue.runUntilIdle(), 1);
    EXPECT_THAT(dialogs(harness.fake.application), ElementsAre(kFailure));
}

TEST(UpdaterCheck, BusyCheckDoesNothingAtAll) {
    UpdaterHarness harness(Transport::Fake);
    // Stands in for an update already under way. The ignored checks must also leave the flag set
    // at the end, because it belongs to that other work and clearing it would let a second update
    // start beside it.
    harness.updater().busy = true;
    harness.updater().check(true);
    harness.updater().performMenuAction(MenuAction::checkFromMenu);
    harness.updater().check(false);
    EXPECT_TRUE(harness.fake.fakeHTTP.dataRequests.empty());
    EXPECT_EQ(harness.fake.mainQueue.runUntilIdle(), 0);
    EXPECT_TRUE(harness.fake.application.alerts.empty());
    EXPECT_TRUE(harness.updater().busy);
}

TEST(UpdaterCheck, MenuActionRunsAManualCheckAndOtherActionsAreIgnored) {
    UpdaterHarness harness(Transport::Fake);
    // The false result tells the caller that the updater did not handle the action.
    EXPECT_FALSE(harness.updater().performMenuAction(MenuAction::zoomIn));
    EXPECT_TRUE(harness.fake.fakeHTTP.dataRequests.empty());
    harness.updater().performMenuAction(MenuAction::checkFromMenu);
    ASSERT_EQ(harness.fake.fakeHTTP.dataCompletions.size(), 1u);
    URLResponse ok{true, 200};
    harness.fake.fakeHTTP.dataCompletions[0](feedJSON("1.3.0", kImageURL), ok, std::nullopt);
    harness.fake.mainQueue.runUntilIdle();
    EXPECT_THAT(dialogs(harness.fake.application), ElementsAre(kUpToDate));  // manual: the dialog shows
}

TEST(UpdaterCheck, DecliningTheOfferRecordsNothingAndTheNextCheckOffersAgain) {
    UpdaterHarness harness(Transport::Fake);
    for (int round = 0; round < 2; ++round) {
        harness.fake.application.modalAnswers.push_back({kAlertSecondButtonReturn, ""});
        harness.updater().check(false);
        // Completions pile up in the recorder, so back() picks the one of this round. The second
        // offer appears only if declining the first has cleared the busy flag and left no note of
        // the skipped version.
        harness.fake.fakeHTTP.dataCompletions.back()(feedJSON("2.0.0", kImageURL, "00"), URLResponse{true, 200},
                                                     std::nullopt);
        harness.fake.mainQueue.runUntilIdle();
    }
    EXPECT_THAT(dialogs(harness.fake.application), ElementsAre(kOffer, kOffer));
    EXPECT_TRUE(harness.fake.fakeHTTP.downloadURLs.empty());
    EXPECT_FALSE(harness.updater().busy);
}

TEST(UpdaterSchedule, OneCheckAfter3SecondsThenEverySixHoursFromStart) {
    UpdaterHarness harness(Transport::Fake);
    Updater& updater = harness.updater();
    // Sets up two independent things: a single delayed job for the first check and a repeating
    // timer. The timer counts from start(), so the first check does not shift the later ones.
    updater.start();
    EXPECT_THAT(harness.fake.mainQueue.delays, ElementsAre(3.0));
    EXPECT_THAT(harness.fake.mainQueue.timerIntervals, ElementsAre(21600.0));
    EXPECT_NE(updater.timer, nullptr);

    // A reference, so each size below is the count at that moment.
    auto& requests = harness.fake.fakeHTTP.dataRequests;
    harness.fake.mainQueue.advance(2.5);
    EXPECT_EQ(requests.size(), 0u);
    harness.fake.mainQueue.advance(0.5);
    EXPECT_EQ(requests.size(), 1u);
    // The clock stood at 3 seconds and now stands at 21,599.5, half a second short of the timer.
    // The first request is still unanswered when the next one goes out, so a pending check does
    // not hold back a scheduled one.
    harness.fake.mainQueue.advance(21600 - 3 - 0.5);
    EXPECT_EQ(requests.size(), 1u);
    harness.fake.mainQueue.advance(0.5);  // 6 hours after start(), not after the first check
    EXPECT_EQ(requests.size(), 2u);
    harness.fake.mainQueue.advance(21600);
    EXPECT_EQ(requests.size(), 3u);

    // The scheduled checks are automatic: failures stay silent.
    for (auto& completion : harness.fake.fakeHTTP.dataCompletions) {
        completion(std::nullopt, std::nullopt, std::string("offline"));
    }
    harness.fake.mainQueue.runUntilIdle();
    EXPECT_TRUE(harness.fake.application.alerts.empty());
}

}  // namespace
}  // namespace qb
