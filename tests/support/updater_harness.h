#pragma once

// An Updater on the fake platform, with a real libcurl session and a local
// HTTP server for the flows that go over the wire.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "posix/posix_services.h"
#include "support/fake_platform.h"
#include "support/test_http_server.h"
#include "update/updater.h"

namespace qb::testing {

enum class Transport { Fake, Curl };

struct UpdaterHarness {
    explicit UpdaterHarness(Transport transport = Transport::Curl) : platform(makePlatform(transport)) {
        fake.bundle.info["CFBundleShortVersionString"] = std::string("1.3.0");
        fake.bundle.path = appsDirectory() + "/Quillbay.app";
        std::filesystem::create_directories(fake.bundle.path);
        std::ofstream(fake.bundle.path + "/Info.plist") << "<plist/>";
        fake.processInfo.env["QB_UPDATE_FEED"] = server.url("/version.json");
    }

    // Built on first use, after the test has set the environment and the bundle.
    Updater& updater() {
        if (!instance) instance = std::make_unique<Updater>(platform, *target);
        return *instance;
    }

    std::string appsDirectory() const { return fake.fileManager.tempDir + "/Applications"; }

    // Runs main-queue work posted from transfer threads until `done` holds.
    bool pumpUntil(const std::function<bool()>& done) {
        for (int round = 0; round < 20 && !done(); ++round) fake.mainQueue.waitAndRun(30);
        return done();
    }

    // The progress window, while one exists.
    fake::FakeWindow* progress() const {
        for (fake::FakeWindow* window : fake.application.windows) {
            if (window->windowTitle == "퀼베이 업데이트") return window;
        }
        return nullptr;
    }

    fake::FakePlatform fake;
    TestHttpServer server;
    posix::CurlHTTPSession session;
    Platform platform;
    std::unique_ptr<Updater> instance;
    const UpdateTarget* target = &kLinuxUpdateTarget;

private:
    Platform makePlatform(Transport transport) {
        if (transport == Transport::Curl) fake.http = &session;
        return fake.platform();
    }
};

// A feed document; members that are not given are left out.
inline std::string feedJSON(const std::string& version, const std::optional<std::string>& linuxURL,
                            const std::optional<std::string>& sha256 = std::nullopt,
                            const std::optional<std::string>& notes = std::nullopt) {
    nlohmann::json feed = {{"version", version}};
    if (notes) feed["notes"] = *notes;
    feed["mac"] = {{"url", "https://quillbay.kr/download/Quillbay.dmg"}};
    if (linuxURL) {
        feed["linux"] = {{"url", *linuxURL}};
        if (sha256) feed["linux"]["sha256"] = *sha256;
    }
    return feed.dump();
}

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The image body used by the download tests and its SHA-256.
inline constexpr const char* kImageBody = "abc";
inline constexpr const char* kImageDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A feed whose only asset is the linux one.
inline UpdateFeed feedOf(const std::string& version, const std::string& url,
                         std::optional<std::string> sha256 = kImageDigest,
                         std::optional<std::string> signature = std::nullopt) {
    Asset asset{url, std::move(sha256), std::move(signature)};
    return UpdateFeed{version, std::nullopt, std::nullopt, std::nullopt, asset};
}

// Starts a download of the feed's linux asset and runs main-queue work until it has ended.
inline void downloadAndSettle(UpdaterHarness& harness, const UpdateFeed& feed) {
    Updater& updater = harness.updater();
    updater.download(feed, *feed.linux);
    harness.pumpUntil([&] { return !updater.busy || harness.fake.application.terminateCount > 0; });
}

}  // namespace qb::testing
