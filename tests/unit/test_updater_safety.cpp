// What keeps an update from losing the app or installing what it should not:
// the install route, signed images, web-only addresses, clean-up, and the
// report of a swap that failed after the app had quit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <openssl/evp.h>

#include "support/updater_harness.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using testing::downloadAndSettle;
using ::testing::ElementsAre;
using testing::feedJSON;
using testing::feedOf;
using ::testing::IsEmpty;
using testing::kImageBody;
using testing::kImageDigest;
using testing::Transport;
using testing::UpdaterHarness;

// Title shared by the failure alerts, so the tests tell one cause from another by informativeText.
constexpr const char* kFailureTitle = "업데이트하지 못했습니다";

// Finds downloaded images by file name prefix, looking only at the top level of the directory. The
// iteration order is unspecified, so callers compare the result with an empty list or with a
// single image. A missing directory makes directory_iterator throw, which fails the test.
std::vector<std::string> imagesIn(const std::string& directory) {
    std::vector<std::string> images;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().filename().string().starts_with("Quillbay-")) images.push_back(entry.path());
    }
    return images;
}

std::string base64(const std::string& bytes) {
    // EVP_EncodeBlock writes four characters for every started group of three bytes, plus a
    // terminating NUL, and the buffer must hold both. For a 32-byte key that is 4 * 11 + 1 = 45
    // bytes, for a 64-byte signature 4 * 22 + 1 = 89.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // The returned length leaves out the NUL, so this cuts it off; otherwise the text would end in
    // a zero byte and no longer be plain base64.
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// A fresh Ed25519 key pair: the public key as base64 of its raw bytes, and a signer.
struct SigningKey {
    // Stays null when key generation fails. The constructor reports nothing itself, so a test has
    // to assert on this before it calls publicKey or sign.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};

    SigningKey() {
        EVP_PKEY* made = nullptr;
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        // EVP_PKEY_keygen allocates the key into made, and ownership passes to the member only
        // after every step has succeeded. The context is needed just for generation and is freed
        // when the constructor ends.
        if (context && EVP_PKEY_keygen_init(context.get()) == 1 && EVP_PKEY_keygen(context.get(), &made) == 1) {
            key.reset(made);
        }
    }
    std::string publicKey() const {
        std::string raw(32, '\0');
        // Both a capacity going in and a size coming out: OpenSSL refuses a buffer that is too
        // small. A raw Ed25519 public key is exactly 32 bytes, so the string needs no trimming
        // afterwards.
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return base64(raw);
    }
    std::string sign(const std::string& message) const {
        std::string signature(64, '\0');
        std::size_t length = signature.size();
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // The digest argument must be null for Ed25519, which does its own hashing. It also works
        // only on the whole message in a single EVP_DigestSign call, so there is no update step.
        // The signature is a fixed 64 bytes.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        return base64(signature);
    }
};

// --- signed images ---------------------------------------------------------------

TEST(UpdaterSignature, WithAKeyOnlyAValidSignatureInstalls) {
    SigningKey signer;
    // Its public key is never put in the bundle, so its signatures are well formed but belong to a
    // key the app does not know.
    SigningKey stranger;
    ASSERT_TRUE(signer.key && stranger.key);
    struct Case {
        const char* name;
        // Holds nothing when the feed carries no signature at all, which is different from one
        // that cannot be decoded.
        std::optional<std::string> signature;
        bool installs;
    };
    // Each rejected row fails for a different reason: no signature, the wrong key, the right key
    // over bytes other than those served, and text that is not base64. All of them must end in the
    // same alert, and none may fall back to the digest check alone.
    const Case cases[] = {
        {"valid", signer.sign(kImageBody), true},
        {"missing", std::nullopt, false},
        {"made by another key", stranger.sign(kImageBody), false},
        {"of other bytes", signer.sign("abd"), false},
        {"not base64", std::string("***"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case lets the launch and alert counts below start from zero.
        UpdaterHarness harness;
        harness.fake.bundle.info["QBUpdatePublicKey"] = signer.publicKey();
        harness.server.route("/image.tar.gz", {200, {}, kImageBody});
        // Scripted answer for the modal failure alert in the rejecting cases: the second button.
        harness.fake.application.modalAnswers.push_back({kAlertSecondButtonReturn, ""});
        // The body and digest are the same matching pair in every case, so the signature alone
        // decides whether the image is installed.
        downloadAndSettle(harness, feedOf("2.0.0", harness.server.url("/image.tar.gz"), kImageDigest, c.signature));

        // A launch in the fake task launcher stands for the install being started. Checking the
        // count in both directions also catches a change that rejects valid signatures.
        EXPECT_EQ(harness.fake.taskLauncher.launches.size(), c.installs ? 1u : 0u);
        if (!c.installs) {
            ASSERT_EQ(harness.fake.application.alerts.size(), 1u);
            EXPECT_EQ(harness.fake.application.alerts[0].alert.messageText, kFailureTitle);
            EXPECT_EQ(harness.fake.application.alerts[0].alert.informativeText,
                      "받은 파일의 서명이 올바르지 않습니다.");
            // A rejected image must be deleted as well as not installed.
            EXPECT_THAT(imagesIn(harness.fake.fileManager.tempDir), IsEmpty());
        }
    }
}

// Uses the same undecodable signature that is refused above when the bundle has a
// QBUpdatePublicKey. Without that entry the image installs on its digest, so a signature in the
// feed has no effect on such a build.
TEST(UpdaterSignature, WithoutAKeySignaturesAreNotLookedAt) {
    UpdaterHarness harness;
    harness.server.route("/image.tar.gz", {200, {}, kImageBody});
    downloadAndSettle(harness, feedOf("2.0.0", harness.server.url("/image.tar.gz"), kImageDigest, std::string("***")));
    EXPECT_EQ(harness.fake.taskLauncher.launches.size(), 1u);
}

// --- the transfer's thread does the verifying ------------------------------------

TEST(UpdaterDownload, DigestIsTakenOffTheMainThread) {
    UpdaterHarness harness;
    harness.server.route("/image.tar.gz", {200, {}, kImageBody});
    downloadAndSettle(harness, feedOf("2.0.0", harness.server.url("/image.tar.gz")));
    // The fake file manager notes the thread of each digest it computes. Exactly one entry means
    // that the image was hashed once, and makes index 0 valid.
    ASSERT_EQ(harness.fake.fileManager.digestThreads.size(), 1u);
    // The test body's own thread plays the main thread, so an equal id would mean that hashing a
    // large image holds up the interface.
    EXPECT_NE(harness.fake.fileManager.digestThreads[0], std::this_thread::get_id());
    EXPECT_EQ(harness.fake.taskLauncher.launches.size(), 1u);
}

// --- addresses -------------------------------------------------------------------

TEST(UpdaterDownload, OnlyWebAddressesAreDownloadedOrHandedOut) {
    // The first five have a scheme other than http or https, or none at all. The last has an
    // accepted scheme but an empty host, with /nohost as its path, so checking the scheme alone
    // would let it through.
    for (const char* url : {"file:///dev/zero", "ftp://quillbay.kr/a.tar.gz", "quillbay.kr/a.tar.gz",
                            "javascript:alert(1)", "x-custom://run", "http:///nohost"}) {
        SCOPED_TRACE(url);
        UpdaterHarness harness(Transport::Fake);
        Updater& updater = harness.updater();
        const UpdateFeed feed = feedOf("2.0.0", url);
        // Calling download directly skips the offer, so the address check has to sit in download
        // itself. Nothing runs the main queue afterwards: the refusal, the alert and the reset of
        // busy must all be done by the time the call returns.
        updater.download(feed, *feed.linux);

        EXPECT_THAT(harness.fake.fakeHTTP.downloadURLs, IsEmpty());
        ASSERT_EQ(harness.fake.application.alerts.size(), 1u);
        EXPECT_EQ(harness.fake.application.alerts[0].alert.messageText, kFailureTitle);
        // "직접 받기" is offered only for an address the browser should get.
        EXPECT_THAT(harness.fake.application.alerts[0].alert.buttons, IsEmpty());
        EXPECT_THAT(harness.fake.workspace.opened, IsEmpty());
        // If busy stayed set after a refusal, the updater would still look occupied with a
        // download that never began.
        EXPECT_FALSE(updater.busy);
    }
}

TEST(UpdaterCheck, AFeedAddressWithoutSchemeIsNotFetched) {
    UpdaterHarness harness(Transport::Fake);
    // Such text still parses as a relative reference, and the feed setting accepts whatever
    // parses, so the check has to refuse it before sending a request.
    harness.fake.processInfo.env["QB_UPDATE_FEED"] = "quillbay.kr/version.json";
    Updater& updater = harness.updater();
    // The argument says whether the user asked for the check. Both calls refuse the address, but
    // the automatic one stays silent, which is why two checks lead to a single alert.
    updater.check(false);
    updater.check(true);
    EXPECT_THAT(harness.fake.fakeHTTP.dataRequests, IsEmpty());
    ASSERT_EQ(harness.fake.application.alerts.size(), 1u);  // only the manual check says so
    EXPECT_EQ(harness.fake.application.alerts[0].alert.messageText, "업데이트 정보를 가져오지 못했습니다");
}

TEST(UpdaterDownload, RejectedImagesAndErrorPagesAreNotLeftBehind) {
    struct Case {
        const char* name;
        testing::CannedResponse answer;
    };
    // The two ways unwanted bytes can reach the temporary folder: a successful answer whose
    // content does not match the digest, and an error page whose body is saved like a download.
    const Case cases[] = {
        {"digest mismatch", {200, {}, "abd"}},
        {"404 with a body", {404, {}, std::string(4096, 'x')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdaterHarness harness;
        harness.server.route("/image.tar.gz", c.answer);
        harness.fake.application.modalAnswers.push_back({kAlertSecondButtonReturn, ""});
        // With no digest passed, feedOf uses one that fits kImageBody, so the "abd" body is bound
        // to mismatch.
        downloadAndSettle(harness, feedOf("2.0.0", harness.server.url("/image.tar.gz")));
        EXPECT_EQ(harness.fake.application.alerts.size(), 1u);
        EXPECT_THAT(imagesIn(harness.fake.fileManager.tempDir), IsEmpty());
    }
}

// --- install routes ----------------------------------------------------------------

TEST(UpdaterInstall, LinuxManualRouteOpensTheArchivesFolderAndNamesTheBundle) {
    UpdaterHarness harness(Transport::Fake);
    // Makes the fake file manager treat the app's folder as one that cannot be replaced, which is
    // what sends install down the manual route.
    harness.fake.fileManager.unreplaceablePaths.insert(harness.fake.bundle.path);
    Updater& updater = harness.updater();
    // Sets the flag by hand because install is called here without the download that would come
    // before it. The final check that it is false then shows that install cleared it.
    updater.busy = true;
    updater.install("/tmp/새 폴더/Quillbay-2.0.0-X.tar.gz", *Url::parse("https://quillbay.kr/a.tar.gz"), "2.0.0");

    // The folder holding the archive is opened, not the archive. Its space and Korean letters must
    // arrive percent-encoded as UTF-8: the space is %20 and the first syllable is %EC%83%88.
    EXPECT_THAT(harness.fake.workspace.opened, ElementsAre("file:///tmp/%EC%83%88%20%ED%8F%B4%EB%8D%94"));
    ASSERT_EQ(harness.fake.application.alerts.size(), 1u);
    EXPECT_EQ(harness.fake.application.alerts[0].alert.messageText, "새 버전을 받았습니다");
    EXPECT_EQ(harness.fake.application.alerts[0].alert.informativeText,
              "받은 파일이 있는 폴더를 열었습니다(파일 이름: Quillbay-2.0.0-X.tar.gz). 퀼베이를 닫은 뒤 압축을 풀고, "
              "나온 Quillbay.app 폴더로 지금 쓰고 계신 폴더(" +
                  harness.fake.bundle.path + ")를 바꿔 주세요.");
    EXPECT_TRUE(harness.fake.taskLauncher.launches.empty());
    EXPECT_FALSE(updater.busy);
}

TEST(UpdaterInstall, AProgramOutsideABundleIsNeverSwappedByTheScript) {
    UpdaterHarness harness(Transport::Fake);
    // Puts the running program outside the bundle path. Swapping the bundle would then not replace
    // the program in use, so this too has to end in the manual route.
    harness.fake.bundle.executable = "/usr/bin/quillbay";
    Updater& updater = harness.updater();
    updater.busy = true;
    updater.install("/tmp/Quillbay-2.0.0-X.tar.gz", *Url::parse("https://quillbay.kr/a.tar.gz"), "2.0.0");

    EXPECT_TRUE(harness.fake.taskLauncher.launches.empty());
    // The app must keep running: quitting is only useful when a script is waiting to swap the
    // folder and start it again.
    EXPECT_EQ(harness.fake.application.terminateCount, 0);
    ASSERT_EQ(harness.fake.application.alerts.size(), 1u);
    // The advice differs from the previous test. There is no folder of the user's to replace, so
    // the text says to run the program inside the unpacked one and names no bundle path.
    EXPECT_EQ(harness.fake.application.alerts[0].alert.informativeText,
              "받은 파일이 있는 폴더를 열었습니다(파일 이름: Quillbay-2.0.0-X.tar.gz). 퀼베이를 닫은 뒤 압축을 풀고, "
              "나온 Quillbay.app 폴더 안의 quillbay를 실행해 주세요.");
}

TEST(UpdaterOffer, PackageInstallPointsToTheDownloadPageAndTouchesNothing) {
    struct Case {
        ModalResponse answer;
        bool opens;
    };
    for (const Case& c : {Case{kAlertFirstButtonReturn, true}, Case{kAlertSecondButtonReturn, false}}) {
        UpdaterHarness harness(Transport::Fake);
        fs::create_directories(harness.fake.bundle.path + "/share/quillbay");
        // The temporary stream creates an empty file and closes it at once. The presence of this
        // marker is enough to count as a package install; its content plays no part.
        std::ofstream(harness.fake.bundle.path + "/share/quillbay/installed-by-package");
        harness.fake.processInfo.env["QB_UPDATE_AUTO"] = "1";  // not even this downloads
        harness.fake.application.modalAnswers.push_back({c.answer, ""});
        // The marker, the environment and the modal answer are all in place before the updater is
        // asked for.
        Updater& updater = harness.updater();
        const UpdateFeed feed = feedOf("2.0.0", "https://quillbay.kr/download/Quillbay-2.0.0.tar.gz");
        updater.offer(feed, *feed.linux);

        ASSERT_EQ(harness.fake.application.alerts.size(), 1u);
        const Alert& alert = harness.fake.application.alerts[0].alert;
        EXPECT_EQ(alert.messageText, "새 버전이 있습니다");
        EXPECT_EQ(alert.informativeText,
                  "퀼베이 2.0.0 (지금 1.3.0)\n\n이 퀼베이는 패키지로 설치되어 있어 앱이 직접 바꾸지 않습니다. "
                  "시스템의 소프트웨어 관리 도구로 업데이트하거나 내려받기 페이지에서 새 버전을 받아 주세요.");
        EXPECT_THAT(alert.buttons, ElementsAre("내려받기 페이지 열기", "나중에"));
        EXPECT_THAT(harness.fake.fakeHTTP.downloadURLs, IsEmpty());
        if (c.opens) {
            // The address goes to the workspace to be opened, while the list of downloads stays
            // empty: the app itself fetches nothing even when the user agrees.
            EXPECT_THAT(harness.fake.workspace.opened,
                        ElementsAre("https://quillbay.kr/download/Quillbay-2.0.0.tar.gz"));
        } else {
            EXPECT_THAT(harness.fake.workspace.opened, IsEmpty());
        }
        EXPECT_FALSE(updater.busy);
    }
}

// --- a swap that failed after the app had quit -------------------------------------

TEST(UpdaterRelaunch, AFailedSwapIsToldOnceAndItsVersionWaitsForTheUser) {
    UpdaterHarness harness(Transport::Fake);
    // These variables are how a relaunched app learns that the swap failed after the previous
    // process had quit.
    harness.fake.processInfo.env["QB_UPDATE_FAILED"] = "swap";
    harness.fake.processInfo.env["QB_UPDATE_FAILED_VERSION"] = "2.0.0";
    // Automatic acceptance is what makes this case risky: without a memory of the failed version,
    // each launch would download it, fail the swap and relaunch again.
    harness.fake.processInfo.env["QB_UPDATE_AUTO"] = "1";
    Updater& updater = harness.updater();
    updater.start();
    harness.fake.mainQueue.runUntilIdle();
    ASSERT_EQ(harness.fake.application.alerts.size(), 1u);
    EXPECT_EQ(harness.fake.application.alerts[0].alert.messageText, kFailureTitle);
    EXPECT_EQ(harness.fake.application.alerts[0].alert.informativeText,
              "새 버전으로 바꾸지 못했습니다. 앱이 있는 폴더를 바꿀 수 있는지 확인해 주세요.");
    EXPECT_THAT(harness.fake.application.alerts[0].alert.buttons, IsEmpty());

    // The automatic check finds the same version: no second download, no loop.
    harness.fake.mainQueue.advance(3.0);
    ASSERT_EQ(harness.fake.fakeHTTP.dataCompletions.size(), 1u);
    harness.fake.fakeHTTP.dataCompletions[0](feedJSON("2.0.0", "https://quillbay.kr/a.tar.gz", kImageDigest),
                                             URLResponse{true, 200}, std::nullopt);
    harness.fake.mainQueue.runUntilIdle();
    EXPECT_THAT(harness.fake.fakeHTTP.downloadURLs, IsEmpty());
    // Still the single alert from the start: the failure is not told again, and the held-back
    // version is not announced.
    EXPECT_EQ(harness.fake.application.alerts.size(), 1u);

    // Asked from the menu, it is offered (and here accepted) again.
    updater.checkFromMenu();
    ASSERT_EQ(harness.fake.fakeHTTP.dataCompletions.size(), 2u);
    harness.fake.fakeHTTP.dataCompletions[1](feedJSON("2.0.0", "https://quillbay.kr/a.tar.gz", kImageDigest),
                                             URLResponse{true, 200}, std::nullopt);
    harness.fake.mainQueue.runUntilIdle();
    // The automatic acceptance stands in for a click, so the menu check leads straight to a
    // download. The failed version is held back from automatic checks only.
    EXPECT_THAT(harness.fake.fakeHTTP.downloadURLs, ElementsAre("https://quillbay.kr/a.tar.gz"));
}

TEST(UpdaterRelaunch, EachFailureOfTheScriptIsToldInItsOwnWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"unreadable", "받은 파일을 열 수 없습니다."},
        {"mismatch", "받은 파일이 퀼베이의 새 버전이 아닙니다."},
        {"swap", "새 버전으로 바꾸지 못했습니다. 앱이 있는 폴더를 바꿀 수 있는지 확인해 주세요."},
        {"nospace", "디스크 공간이 부족합니다. 공간을 비운 뒤 다시 시도해 주세요."},
    };
    for (const auto& [word, message] : cases) {
        UpdaterHarness harness(Transport::Fake);
        harness.fake.processInfo.env["QB_UPDATE_FAILED"] = word;
        // No failed version is set here, so the report must not depend on knowing it.
        harness.updater().start();
        harness.fake.mainQueue.runUntilIdle();
        ASSERT_EQ(harness.fake.application.alerts.size(), 1u) << word;
        EXPECT_EQ(harness.fake.application.alerts[0].alert.informativeText, message) << word;
    }
}

// --- the manual route does not repeat itself ---------------------------------------

TEST(UpdaterInstall, ManualRouteRemembersItsReleaseAcrossLaunches) {
    UpdaterHarness harness;
    // Keeps the remembered release inside the harness's own folder, away from the state folder of
    // whoever runs the tests.
    const std::string state = harness.fake.fileManager.tempDir + "/state";
    harness.fake.processInfo.env["XDG_STATE_HOME"] = state;
    harness.fake.processInfo.env["QB_UPDATE_AUTO"] = "1";
    harness.fake.fileManager.unreplaceablePaths.insert(harness.fake.bundle.path);
    harness.server.route("/version.json",
                         {200, {}, feedJSON("2.0.0", harness.server.url("/image.tar.gz"), kImageDigest)});
    harness.server.route("/image.tar.gz", {200, {}, kImageBody});
    auto imageRequests = [&] {
        std::size_t count = 0;
        // Adds one for each request whose target is the image, leaving out those for the feed.
        for (const auto& request : harness.server.requests()) count += request.target == "/image.tar.gz";
        return count;
    };
    auto& alerts = harness.fake.application.alerts;

    // Runs the whole chain: the feed is fetched, the offer accepted through the environment, the
    // image downloaded, and the manual route taken because the bundle cannot be replaced.
    harness.updater().check(false);
    harness.pumpUntil([&] { return alerts.size() == 1; });
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].alert.messageText, "새 버전을 받았습니다");
    const std::vector<std::string> images = imagesIn(harness.fake.fileManager.tempDir);
    ASSERT_EQ(images.size(), 1u);
    // The version and the image path, each ended by a newline. The path is what lets a later
    // launch hand over the same file without fetching it again.
    EXPECT_EQ(harness.fake.fileManager.contentsAtPath(state + "/quillbay/manual-update"), "2.0.0\n" + images[0] + "\n");

    // The next launch's automatic check: nothing offered, nothing downloaded.
    Updater relaunched(harness.platform);
    relaunched.check(false);
    // The third request is the second fetch of the feed, after the first feed and the image.
    // Waiting for it matters: otherwise the checks below could pass before the new check had done
    // anything.
    harness.pumpUntil([&] { return harness.server.requests().size() == 3; });
    harness.fake.mainQueue.waitAndRun(2);  // its completion, unless already run
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(imageRequests(), 1u);

    // Asked from the menu, it is handed over again, from the image already there.
    relaunched.checkFromMenu();
    harness.pumpUntil([&] { return alerts.size() == 2; });
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].alert.messageText, "새 버전을 받았습니다");
    EXPECT_EQ(imageRequests(), 1u);
    // The same single path as before, so the image was neither replaced nor joined by a copy.
    EXPECT_EQ(imagesIn(harness.fake.fileManager.tempDir), images);
}

}  // namespace
}  // namespace qb
