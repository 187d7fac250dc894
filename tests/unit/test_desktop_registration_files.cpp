/*
 * Runs the desktop registration on throwaway bundles and compares the files it writes, keeps or
 * removes with what the result reports. The fixture points the environment map it passes at a
 * temporary folder, so the expected entry and icons lie under that folder's .local/share. Most
 * tests unpack a small bundle, register it, then change one thing (its place, an icon, a marker
 * file) and register again. Two tests start desktop tools, gio and gtk-update-icon-cache, and are
 * skipped when the tool cannot be started.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/bundle_layout.h"
#include "posix/desktop_registration.h"
#include "support/temp_dir.h"

// POSIX leaves it to the program to declare environ. runTool passes it on so that a tool sees the
// same PATH and session variables as the test.
extern char** environ;

namespace qb::posix {
namespace {

namespace fs = std::filesystem;
using qb::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Names the entry and icon files both in the bundle and in the data folder. The Icon line in
// unpackBundle spells the same text out, so the two have to change together.
constexpr const char* kId = "kr.quillbay.desktop";

// A file that is missing reads as an empty string, so a comparison fails with a readable message
// instead of an exception.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces an existing file's content. The stream is a temporary that closes at the end of the
// statement, so the bytes are on disk before the next line reads them.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Returns 0 for a missing file. Comparing numbers shows a file that was replaced by a new one,
// even when both hold the same bytes.
ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The tool's exit status, or -1 when it could not be started. An argument vector, no shell.
int runTool(std::vector<std::string> argv) {
    // posix_spawnp wants writable strings and a null pointer at the end. The pointers reach into
    // argv, which is this function's own copy and outlives the call.
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t child = 0;
    // Looks the tool up in PATH and returns an error number directly, so any nonzero value means
    // that no child was started.
    if (posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    // Some systems report a failed exec only through a child that exits with 127, so that status
    // also counts as not started.
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

// A bundle as the release archive carries it, unpacked at `folder`/Quillbay.app.
fs::path unpackBundle(const fs::path& folder) {
    const fs::path bundle = folder / "Quillbay.app";
    writeFile(bundle / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleExecutable</key><string>quillbay</string></dict></plist>\n");
    // Written without an execute bit, which is enough for registering. The launch test replaces
    // this script and sets the permission itself.
    writeFile(bundle / "quillbay", "#!/bin/sh\n");
    // Exec holds a bare program name here. Registration has to turn it into the full path of the
    // unpacked bundle, while the Icon line stays as it is.
    writeFile(bundle / "share/applications" / (std::string(kId) + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=Quillbay\nExec=quillbay\nIcon=kr.quillbay.desktop\n");
    writeFile(bundle / "share/icons/hicolor/48x48/apps" / (std::string(kId) + ".png"), "png 48");
    writeFile(bundle / "share/icons/hicolor/scalable/apps" / (std::string(kId) + ".svg"), "<svg/>");
    return bundle;
}

// Members are initialised in the order they are declared, so temp has to stay first and data ahead
// of the paths built from it. GoogleTest makes a new fixture for each test, so no test sees
// another's files.
class DesktopRegistrationFiles : public ::testing::Test {
protected:
    TempDir temp;
    fs::path data = temp.path() / "home/.local/share";
    // Without XDG_DATA_HOME in the map, the data folder is the XDG default, .local/share below
    // HOME.
    std::map<std::string, std::string> environment{{"HOME", (temp.path() / "home").string()}};
    fs::path entry = data / "applications" / (std::string(kId) + ".desktop");
    fs::path icon48 = data / "icons/hicolor/48x48/apps" / (std::string(kId) + ".png");
    fs::path iconSvg = data / "icons/hicolor/scalable/apps" / (std::string(kId) + ".svg");

    RegistrationResult registerBundle(const fs::path& bundle) {
        return registerWithDesktop(bundle.string(), kId, environment);
    }
};

TEST_F(DesktopRegistrationFiles, RegistersOnceThenLeavesARightEntryAlone) {
    const fs::path bundle = unpackBundle(temp.path() / "Applications");
    const RegistrationResult first = registerBundle(bundle);
    EXPECT_FALSE(first.failed);
    // ElementsAre checks the order too: both icons come first and the entry last.
    EXPECT_THAT(first.written, ElementsAre(icon48.string(), iconSvg.string(), entry.string()));
    EXPECT_EQ(readFile(icon48), "png 48");
    EXPECT_EQ(readFile(iconSvg), "<svg/>");
    const std::string executable = (bundle / "quillbay").string();
    // The Exec value becomes the absolute path and a TryExec line with the same path follows it.
    // The remaining lines are carried over unchanged.
    EXPECT_EQ(readFile(entry), "[Desktop Entry]\nType=Application\nName=Quillbay\nExec=" + executable +
                                   "\nTryExec=" + executable + "\nIcon=kr.quillbay.desktop\n");
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    // Equal content alone would not show whether the second run rewrote the files, so the inode
    // numbers are kept for comparison.
    const ino_t entryInode = inodeOf(entry);
    const ino_t iconInode = inodeOf(icon48);
    const RegistrationResult again = registerBundle(bundle);
    EXPECT_FALSE(again.failed);
    EXPECT_THAT(again.written, IsEmpty());
    EXPECT_EQ(inodeOf(entry), entryInode);
    EXPECT_EQ(inodeOf(icon48), iconInode);
    // Nothing but the files themselves: no temporary names left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "applications"), fs::directory_iterator()), 1);
}

TEST_F(DesktopRegistrationFiles, FollowsAMovedOrUpdatedBundle) {
    registerBundle(unpackBundle(temp.path() / "Applications"));
    // The space in this folder name forces quotes around the path in Exec, which the check below
    // looks for.
    const fs::path moved = temp.path() / "내 프로그램";
    fs::create_directories(moved);
    fs::rename(temp.path() / "Applications/Quillbay.app", moved / "Quillbay.app");

    // After the move only the path differs. The icons still have the same bytes, so the entry is
    // the one file written.
    EXPECT_THAT(registerBundle(moved / "Quillbay.app").written, ElementsAre(entry.string()));
    EXPECT_THAT(readFile(entry),
                ::testing::HasSubstr("\nExec=\"" + (moved / "Quillbay.app/quillbay").string() + "\"\n"));

    // The reverse case: the path stays and one icon changes, so that icon alone is written.
    writeFile(moved / "Quillbay.app/share/icons/hicolor/48x48/apps" / (std::string(kId) + ".png"), "png 48, v2");
    EXPECT_THAT(registerBundle(moved / "Quillbay.app").written, ElementsAre(icon48.string()));
    EXPECT_EQ(readFile(icon48), "png 48, v2");
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores. A
// plain function pointer is enough because the lambdas in the table capture nothing.
struct Untouched {
    const char* name;
    void (*prepare)(const fs::path& bundle);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Untouched. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Untouched& c, std::ostream* os) { *os << c.name; }

class DesktopRegistrationSkipped : public DesktopRegistrationFiles, public ::testing::WithParamInterface<Untouched> {};

TEST_P(DesktopRegistrationSkipped, WritesNothing) {
    const fs::path bundle = unpackBundle(temp.path() / "somewhere");
    GetParam().prepare(bundle);
    const RegistrationResult result = registerBundle(bundle);
    EXPECT_FALSE(result.failed);
    EXPECT_THAT(result.written, IsEmpty());
    // Even the data folder must not appear: skipping has to be decided before any directory is
    // created.
    EXPECT_FALSE(fs::exists(data));
}

// Each case changes one thing in a bundle that would otherwise be registered. The build tree's
// cache file goes beside the bundle, in its parent folder, not inside it.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopRegistrationSkipped,
    ::testing::Values(
        Untouched{"package_mark", [](const fs::path& b) { writeFile(b / kPackageMarkPath, ""); }},
        Untouched{"build_tree", [](const fs::path& b) { writeFile(b.parent_path() / "CMakeCache.txt", "# cache\n"); }},
        Untouched{"bundle_without_entry",
                  [](const fs::path& b) { fs::remove(b / "share/applications" / (std::string(kId) + ".desktop")); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopRegistrationFiles, APackageInstallRemovesTheEntryOfADeletedRelease) {
    const fs::path release = unpackBundle(temp.path() / "Applications");
    const fs::path package = unpackBundle(temp.path() / "opt");
    writeFile(package / kPackageMarkPath, "");
    ASSERT_THAT(registerBundle(release).written, ::testing::Contains(entry.string()));

    // While the release is there, its entry stays.
    RegistrationResult result = registerBundle(package);
    EXPECT_THAT(result.removed, IsEmpty());
    EXPECT_TRUE(fs::exists(entry));

    // From here on the entry points at a program that no longer exists, which is what lets the
    // package's run remove it.
    fs::remove_all(release);
    result = registerBundle(package);
    EXPECT_FALSE(result.failed);
    EXPECT_THAT(result.removed, ElementsAre(entry.string()));
    EXPECT_THAT(result.written, IsEmpty());
    EXPECT_FALSE(fs::exists(entry));
    // The icons are the same app's, and stay.
    EXPECT_TRUE(fs::exists(icon48));

    // An entry of the user's own under that name is never touched.
    writeFile(entry, "[Desktop Entry]\nType=Application\nName=Mine\nExec=/gone/quillbay\nTryExec=/gone/quillbay\n");
    // This entry's program is missing as well, so a missing target alone must not be enough for
    // removal.
    EXPECT_THAT(registerBundle(package).removed, IsEmpty());
    EXPECT_TRUE(fs::exists(entry));
}

// The entry of a bundle whose path holds a % starts through the desktop's own launcher.
TEST_F(DesktopRegistrationFiles, AnEntryForAPathWithAPercentSignLaunches) {
    // In an Exec line a % starts a field code, so a literal one must be doubled. The space also
    // calls for quotes, so one path exercises both rules.
    const fs::path bundle = unpackBundle(temp.path() / "100% 앱");
    const fs::path started = temp.path() / "started";
    // The script records the path it was started by, which shows that the quoting and escaping led
    // back to the right file.
    writeFile(bundle / "quillbay", "#!/bin/sh\necho \"$0\" > '" + started.string() + "'\n");
    fs::permissions(bundle / "quillbay", fs::perms::owner_all);
    ASSERT_THAT(registerBundle(bundle).written, ::testing::Contains(entry.string()));
    const int launched = runTool({"gio", "launch", entry.string()});
    if (launched < 0) GTEST_SKIP() << "gio is not installed";
    EXPECT_EQ(launched, 0);
    // gio can return before the program has run, so this polls for the file: 500 rounds of 10 ms,
    // about 5 seconds at most.
    for (int i = 0; i < 500 && !fs::exists(started); ++i) ::usleep(10000);
    EXPECT_EQ(readFile(started), (bundle / "quillbay").string() + "\n");
}

TEST_F(DesktopRegistrationFiles, ReportsAFolderThatCannotBeMade) {
    const fs::path bundle = unpackBundle(temp.path() / "Applications");
    // A file where the data folder should be: no permission bits involved, so it fails as root too.
    writeFile(temp.path() / "blocked", "");
    // Replaces the whole map, HOME included, so there is no other data folder to fall back on.
    // Creating share below a regular file cannot succeed.
    environment = {{"XDG_DATA_HOME", (temp.path() / "blocked/share").string()}};
    const RegistrationResult result = registerBundle(bundle);
    EXPECT_TRUE(result.failed);
    EXPECT_THAT(result.written, IsEmpty());
}

TEST_F(DesktopRegistrationFiles, RefreshesAnIconCacheThatExists) {
    // A cache made for another app's icon, as other installers leave one behind.
    const fs::path hicolor = data / "icons/hicolor";
    writeFile(hicolor / "48x48/apps/other.png", "png");
    // The folder has no index.theme, and the tool would refuse it without --ignore-theme-index.
    const int made = runTool({"gtk-update-icon-cache", "--force", "--ignore-theme-index", "--quiet", hicolor.string()});
    if (made < 0) GTEST_SKIP() << "gtk-update-icon-cache is not installed";
    ASSERT_EQ(made, 0);
    // The cache must know the other icon and not yet the app's. Only then does finding the id
    // afterwards prove that the cache was rebuilt.
    ASSERT_NE(readFile(hicolor / "icon-theme.cache").find("other"), std::string::npos);
    ASSERT_EQ(readFile(hicolor / "icon-theme.cache").find(kId), std::string::npos);

    registerBundle(unpackBundle(temp.path() / "Applications"));
    // Without the refresh, the toolkit would trust the stale cache and not see the new icons.
    EXPECT_NE(readFile(hicolor / "icon-theme.cache").find(kId), std::string::npos);
}

TEST_F(DesktopRegistrationFiles, RegistrarRunsOnItsOwnThreadAndIsWaitedFor) {
    const fs::path bundle = unpackBundle(temp.path() / "Applications");
    {
        // The inner block ends the registrar's life before the checks. Its destructor has to wait
        // for the work begun by start, or the files might not be there yet.
        DesktopRegistrar registrar;
        registrar.start(bundle.string(), kId, environment);
    }
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_TRUE(fs::exists(iconSvg));
}

}  // namespace
}  // namespace qb::posix
