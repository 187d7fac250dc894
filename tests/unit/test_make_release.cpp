/*
 * Runs the release script as a child process on throwaway bundles, then examines what it left on
 * disk with the application's own code: the feed decoder, the plist reader, the SHA-256 helper and
 * the Ed25519 check. Script and updater are thus held to the same formats. Each test works in its
 * own TempDir, builds a bundle with makeBundle, starts the script through run and reads the
 * results back with readFile. The signing test goes through the whole chain, from a fresh key
 * through the printed public key and a signed feed to the verified image.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "posix/libcrypto.h"
#include "posix/posix_services.h"
#include "update/release_signature.h"
#include "update/update_feed.h"

// POSIX leaves this declaration to the program. run hands it to the child, which therefore sees
// the same environment as the test.
extern char** environ;

namespace qb {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

using qb::testing::TempDir;

// Runs the program with the arguments and waits; the exit status, or -1.
// With `output`, its standard output goes to that file.
int run(const std::vector<std::string>& command, const std::string& output = {}) {
    // The pointers refer to the strings inside command, so the loop has to bind by reference; a
    // copy would leave them dangling. The cast is needed because posix_spawn takes char* although
    // it leaves the strings unchanged.
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument array must end in a null pointer, as for main.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        // This only records the open; it happens in the child, so the test's own standard output
        // stays where it is.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t child = 0;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program, as
    // kTool and /bin/tar are. It returns an error number instead of setting errno.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    // Comes before the check so that the actions are released on the failing path too.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status and gives -1. Real statuses lie between 0 and
    // 255, so the two can't be confused.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string readFile(const std::string& path) {
    // A file that can't be opened reads as an empty string; a missing feed shows up later, when
    // the text is decoded or parsed.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kTool = std::string(QB_SOURCE_DIR) + "/scripts/make-release";

// A small bundle as the build makes it.
void makeBundle(const std::string& bundle) {
    // Creates the bundle directory itself on the way. An ofstream makes no directories and would
    // fail silently without them.
    fs::create_directories(bundle + "/share/applications");
    // The XML declaration must be the very first characters, hence no line break after the opening
    // of the raw string. Version 1.0.0 differs from those the tests release, so a rewritten plist
    // can be told from a copied one.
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
    // The stream above is a temporary that closes at the end of its statement, so the content is
    // complete before the mode is set.
    fs::permissions(bundle + "/quillbay", fs::perms(0755));
    std::ofstream(bundle + "/share/applications/kr.quillbay.desktop.desktop") << "[Desktop Entry]\nName=퀼베이\n";
}

TEST(MakeRelease, WritesTheImageAndAFeedThatTheUpdaterAccepts) {
    TempDir dir;
    const std::string bundle = dir / "build/Quillbay.app";
    const std::string out = dir / "release";
    makeBundle(bundle);
    // The line break and the double quotes need escaping in JSON; the decoded notes must equal
    // this string again.
    const std::string notes = "빨라졌습니다.\n\"따옴표\"도 고쳤습니다.";
    // The base address ends in a slash here and has none in the next test. Both must give exactly
    // one slash before the file name.
    ASSERT_EQ(run({kTool, bundle, "2.1.0", out, "https://quillbay.kr/download/", notes}), 0);

    const std::string image = out + "/Quillbay-2.1.0.tar.gz";
    const auto feed = decodeUpdateFeed(readFile(out + "/version.json"));
    // The checks below dereference the feed, so the test has to stop here if it did not decode.
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->version, "2.1.0");
    EXPECT_EQ(feed->notes, notes);
    ASSERT_TRUE(feed->linux);
    EXPECT_EQ(feed->linux->url, "https://quillbay.kr/download/Quillbay-2.1.0.tar.gz");
    // The digest is computed afresh from the image on disk, so the feed must describe the file as
    // finally written.
    EXPECT_EQ(feed->linux->sha256, posix::sha256HexOfFile(image));
    EXPECT_EQ(feed->mac, std::nullopt);

    // The image holds the bundle, renamed Quillbay.app, with the new version.
    const std::string unpacked = dir / "unpacked";
    fs::create_directory(unpacked);
    ASSERT_EQ(run({"/bin/tar", "-xzf", image, "-C", unpacked}), 0);
    std::vector<std::string> top;
    // Iteration order is unspecified, which does no harm here since a single entry is expected.
    for (const auto& entry : fs::directory_iterator(unpacked)) top.push_back(entry.path().filename().string());
    EXPECT_THAT(top, ElementsAre("Quillbay.app"));
    const posix::PlistBundle released(unpacked + "/Quillbay.app");
    EXPECT_EQ(released.objectForInfoDictionaryKey("CFBundleShortVersionString"), PlistValue{std::string("2.1.0")});
    EXPECT_EQ(released.objectForInfoDictionaryKey("CFBundleExecutable"), PlistValue{std::string("quillbay")});
    EXPECT_EQ(released.objectForInfoDictionaryKey("QBUpdateFeed"),
              PlistValue{std::string("https://quillbay.kr/download/desktop/version.json")});
    // The mask also covers the set-user-ID, set-group-ID and sticky bits, so the mode must be 0755
    // with none of them added.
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
    // Parsed as plain JSON, so that an absent key can be told from one with an empty value.
    const auto json = nlohmann::json::parse(readFile(dir / "out/version.json"));
    EXPECT_FALSE(json.contains("notes"));
    EXPECT_EQ(json["linux"]["url"], "https://example.org/files/Quillbay-3.tar.gz");
    // SHA-256 yields 32 bytes, written as two hex digits each.
    EXPECT_EQ(json["linux"]["sha256"].get<std::string>().size(), 64u);
}

TEST(MakeRelease, RefusesBadInvocationsWithoutWritingAnything) {
    TempDir dir;
    makeBundle(dir / "Quillbay.app");
    // These are only strings; the bundles that some of them name are created below, before the
    // first invocation runs.
    const std::vector<std::vector<std::string>> invocations = {
        {kTool, dir / "Quillbay.app", "2.0", dir / "out"},                            // too few
        {kTool, dir / "missing.app", "2.0", dir / "out", "https://example.org"},      // no bundle
        {kTool, dir / "Quillbay.app", "../2.0", dir / "out", "https://example.org"},  // a path in the version
        {kTool, dir / "Quillbay.app", "", dir / "out", "https://example.org"},        // no version
        {kTool, dir / "NoProgram.app", "2.0", dir / "out", "https://example.org"},    // no executable
        {kTool, dir / "Link.app", "2.0", dir / "out", "https://example.org"},         // a symlink
        {kTool, dir / "File.app", "2.0", dir / "out", "https://example.org"},         // a file
        {kTool, "--key", dir / "missing.pem", dir / "Quillbay.app", "2.0", dir / "out", "https://example.org"},
    };
    makeBundle(dir / "NoProgram.app");
    fs::remove(dir / "NoProgram.app/quillbay");
    // The link leads to a complete bundle, so being a link is the only thing wrong with that case.
    fs::create_directory_symlink(dir / "Quillbay.app", dir / "Link.app");
    std::ofstream(dir / "File.app") << "not a bundle";
    for (const auto& invocation : invocations) {
        EXPECT_NE(run(invocation), 0) << invocation[1] << " " << invocation[2];
        // The cases share one output directory, so each check also requires that the earlier ones
        // left no feed.
        EXPECT_FALSE(fs::exists(dir / "out/version.json")) << invocation[1] << " " << invocation[2];
    }
}

// A new key pair signs a release that the app's own check accepts under the
// printed public key, and no other image.
TEST(MakeRelease, SignsWithANewKeyThatTheAppVerifies) {
    TempDir dir;
    makeBundle(dir / "Quillbay.app");
    const std::string printed = dir / "printed.txt";
    ASSERT_EQ(run({kTool, "--new-key", dir / "keys"}, printed), 0);
    ASSERT_TRUE(fs::exists(dir / "keys/release-key.pem"));
    EXPECT_EQ(fs::status(dir / "keys/release-key.pem").permissions() & fs::perms::all, fs::perms(0600));
    // The directory already holds a key from the run above. Replacing it would make later
    // signatures fail under a public key already built into an app.
    EXPECT_NE(run({kTool, "--new-key", dir / "keys"}), 0);  // never replaces a key

    const std::string text = readFile(printed);
    const std::string marker = "-DQB_UPDATE_PUBLIC_KEY=";
    const auto at = text.find(marker);
    // Without a match, at would be npos and the sum below would wrap round to a wrong position.
    ASSERT_NE(at, std::string::npos) << text;
    // Base64 turns each started group of three bytes into four characters: 32 bytes make 11
    // groups, so 44 characters with the padding.
    const std::string publicKey = text.substr(at + marker.size(), 44);
    const std::optional<std::string> rawKey = decodeBase64(publicKey);
    ASSERT_TRUE(rawKey && rawKey->size() == 32) << publicKey;

    ASSERT_EQ(run({kTool, "--key", dir / "keys/release-key.pem", dir / "Quillbay.app", "2.2.0", dir / "out",
                   "https://quillbay.kr/download"}),
              0);
    const auto feed = decodeUpdateFeed(readFile(dir / "out/version.json"));
    ASSERT_TRUE(feed && feed->linux && feed->linux->signature);
    // Takes the key as printed and the signature as published, so both text forms are tested along
    // with the signature itself.
    const SignatureRequirement requirement = signatureRequirement(publicKey, feed->linux->signature);
    ASSERT_TRUE(requirement.publicKey && requirement.signature);
    EXPECT_TRUE(posix::hasValidEd25519Signature(dir / "out/Quillbay-2.2.0.tar.gz", *requirement.publicKey,
                                                *requirement.signature));
    // Same key and signature over different bytes: a check that looked only at their form would
    // pass this file.
    std::ofstream(dir / "other.tar.gz") << "other bytes";
    EXPECT_FALSE(posix::hasValidEd25519Signature(dir / "other.tar.gz", *requirement.publicKey, *requirement.signature));
}

}  // namespace
}  // namespace qb
