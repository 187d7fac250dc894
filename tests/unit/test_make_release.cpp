#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/posix/posix_services.h"
#include "platform/posix/libcrypto.h"
#include "update/update_feed.h"

extern char** environ;

namespace qb {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

using qb::testing::TempDir;

// Runs the program with the arguments and waits; the exit status, or -1.
int run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kTool = std::string(QB_SOURCE_DIR) + "/scripts/make-release";

// A small bundle as the build makes it.
void makeBundle(const std::string& bundle) {
    fs::create_directories(bundle + "/share/applications");
    std::ofstream(bundle + "/Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleExecutable</key><string>quillbay</string>
  <key>CFBundleIdentifier</key><string>kr.quillbay.desktop</string>
  <key>CFBundleShortVersionString</key><string>1.0.0</string>
  <key>QBUpdateFeed</key><string>https://quillbay.kr/download/desktop/version.json</string>
</dict>
</plist>
)";
    std::ofstream(bundle + "/quillbay") << "#!/bin/sh\necho quillbay\n";
    fs::permissions(bundle + "/quillbay", fs::perms(0755));
    std::ofstream(bundle + "/share/applications/kr.quillbay.desktop.desktop") << "[Desktop Entry]\nName=퀼베이\n";
}

TEST(MakeRelease, WritesTheImageAndAFeedThatTheUpdaterAccepts) {
    TempDir dir;
    const std::string bundle = dir / "build/Quillbay.app";
    const std::string out = dir / "release";
    makeBundle(bundle);
    const std::string notes = "빨라졌습니다.\n\"따옴표\"도 고쳤습니다.";
    ASSERT_EQ(run({kTool, bundle, "2.1.0", out, "https://quillbay.kr/download/", notes}), 0);

    const std::string image = out + "/Quillbay-2.1.0.tar.gz";
    const auto feed = decodeUpdateFeed(readFile(out + "/version.json"));
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->version, "2.1.0");
    EXPECT_EQ(feed->notes, notes);
    ASSERT_TRUE(feed->linux);
    EXPECT_EQ(feed->linux->url, "https://quillbay.kr/download/Quillbay-2.1.0.tar.gz");
    EXPECT_EQ(feed->linux->sha256, posix::sha256HexOfFile(image));
    EXPECT_EQ(feed->mac, std::nullopt);

    // The image holds the bundle, renamed Quillbay.app, with the new version.
    const std::string unpacked = dir / "unpacked";
    fs::create_directory(unpacked);
    ASSERT_EQ(run({"/bin/tar", "-xzf", image, "-C", unpacked}), 0);
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(unpacked)) top.push_back(entry.path().filename().string());
    EXPECT_THAT(top, ElementsAre("Quillbay.app"));
    const posix::PlistBundle released(unpacked + "/Quillbay.app");
    EXPECT_EQ(released.objectForInfoDictionaryKey("CFBundleShortVersionString"), PlistValue{std::string("2.1.0")});
    EXPECT_EQ(released.objectForInfoDictionaryKey("CFBundleExecutable"), PlistValue{std::string("quillbay")});
    EXPECT_EQ(released.objectForInfoDictionaryKey("QBUpdateFeed"),
              PlistValue{std::string("https://quillbay.kr/download/desktop/version.json")});
    EXPECT_EQ(fs::status(unpacked + "/Quillbay.app/quillbay").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(readFile(unpacked + "/Quillbay.app/share/applications/kr.quillbay.desktop.desktop"),
              "[Desktop Entry]\nName=퀼베이\n");

    // The source bundle is left as it was.
    EXPECT_EQ(posix::PlistBundle(bundle).objectForInfoDictionaryKey("CFBundleShortVersionString"),
              PlistValue{std::string("1.0.0")});
}

TEST(MakeRelease, NotesOnlyWhenGiven) {
    TempDir dir;
    makeBundle(dir / "Quillbay.app");
    ASSERT_EQ(run({kTool, dir / "Quillbay.app", "3", dir / "out", "https://example.org/files"}), 0);
    const auto json = nlohmann::json::parse(readFile(dir / "out/version.json"));
    EXPECT_FALSE(json.contains("notes"));
    EXPECT_EQ(json["linux"]["url"], "https://example.org/files/Quillbay-3.tar.gz");
    EXPECT_EQ(json["linux"]["sha256"].get<std::string>().size(), 64u);
}

TEST(MakeRelease, RefusesBadInvocationsWithoutWritingAnything) {
    TempDir dir;
    makeBundle(dir / "Quillbay.app");
    const std::vector<std::vector<std::string>> invocations = {
        {kTool, dir / "Quillbay.app", "2.0", dir / "out"},                                // too few
        {kTool, dir / "missing.app", "2.0", dir / "out", "https://example.org"},         // no bundle
        {kTool, dir / "Quillbay.app", "../2.0", dir / "out", "https://example.org"},     // a path in the version
        {kTool, dir / "Quillbay.app", "", dir / "out", "https://example.org"},           // no version
    };
    for (const auto& invocation : invocations) {
        EXPECT_NE(run(invocation), 0) << invocation[2];
        EXPECT_FALSE(fs::exists(dir / "out/version.json")) << invocation[2];
    }
}

}  // namespace
}  // namespace qb
