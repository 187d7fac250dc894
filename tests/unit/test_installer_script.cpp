#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "update/installer_script.h"

extern char** environ;

namespace qb {
namespace {

namespace fs = std::filesystem;

// The macOS installer as it must read, byte for byte.
constexpr std::string_view kExpectedMacScript = R"QB(#!/bin/bash
PID="$1"; DMG="$2"; DEST="$3"
for i in $(seq 1 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.2; done
MNT="$(mktemp -d /tmp/qbupd.XXXXXX)"
if hdiutil attach -nobrowse -noautoopen -readonly -mountpoint "$MNT" "$DMG" >/dev/null; then
  SRC="$(ls -d "$MNT"/*.app 2>/dev/null | head -1)"
  if [ -n "$SRC" ] && ditto "$SRC" "$DEST.new"; then
    rm -rf "$DEST.old"; mv "$DEST" "$DEST.old" && mv "$DEST.new" "$DEST" && rm -rf "$DEST.old"
    [ -d "$DEST" ] || mv "$DEST.old" "$DEST"
  fi
  rm -rf "$DEST.new"
  hdiutil detach "$MNT" -quiet || hdiutil detach "$MNT" -force -quiet
fi
rmdir "$MNT" 2>/dev/null; rm -f "$DMG"
open "$DEST"
rm -f "$0")QB";

TEST(InstallerScript, Texts) {
    EXPECT_EQ(kMacInstallerScript, kExpectedMacScript);
    EXPECT_EQ(kMacInstallerScript.size(), 657u);
    for (std::string_view text : {kMacInstallerScript, kLinuxInstallerScript}) {
        EXPECT_TRUE(text.starts_with("#!/bin/bash\nPID=\"$1\"; "));
        EXPECT_TRUE(text.ends_with("\nrm -f \"$0\""));
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 0x7F; }));
    }
    EXPECT_EQ(std::count(kMacInstallerScript.begin(), kMacInstallerScript.end(), '\n'), 15);
    EXPECT_EQ(installerScriptName("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"),
              "qb-update-0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.sh");
}

// ---- Running the scripts for real ----

using qb::testing::TempDir;

void writeFile(const fs::path& path, std::string_view text, fs::perms perms = fs::perms::owner_read |
                                                                                fs::perms::owner_write) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The environment with PATH led by `stubs` and TMPDIR set, for a child.
std::vector<std::string> childEnvironment(const fs::path& stubs, const fs::path& tmp) {
    std::vector<std::string> env;
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("PATH=")) {
            path = std::string(entry.substr(5));
        } else if (!entry.starts_with("TMPDIR=")) {
            env.emplace_back(entry);
        }
    }
    env.push_back("PATH=" + stubs.string() + ":" + path);
    env.push_back("TMPDIR=" + tmp.string());
    return env;
}

// Spawns argv[0] (a full path) with the given environment; stderr goes to `errorLog`.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& errorLog) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& errorLog) {
    const pid_t pid = spawn(args, env, errorLog);
    return pid < 0 ? -1 : waitExit(pid);
}

// A child that stands in for the running application; killed and reaped on scope exit.
class LiveProcess {
public:
    LiveProcess(const std::vector<std::string>& env, const fs::path& errorLog)
        : pid_(spawn({"/bin/sleep", "60"}, env, errorLog)) {}
    ~LiveProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitExit(pid_);
        }
    }
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

// The PID of a process that has already ended and been reaped.
pid_t endedPid(const std::vector<std::string>& env, const fs::path& errorLog) {
    const pid_t pid = spawn({"/bin/true"}, env, errorLog);
    waitExit(pid);
    return pid;
}

fs::path findTool(const char* name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        if (::access((fs::path(dir) / name).c_str(), X_OK) == 0) return fs::path(dir) / name;
    }
    return name;
}

// A bundle whose executable appends the bundle's VERSION to launched.log beside the bundle.
void makeBundle(const fs::path& bundle, const std::string& version) {
    fs::create_directories(bundle / "share");
    writeFile(bundle / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleExecutable</key><string>quillbay</string>"
              "<key>CFBundleShortVersionString</key><string>" +
                  version + "</string></dict></plist>\n");
    writeFile(bundle / "VERSION", version);
    writeFile(bundle / "quillbay",
              "#!/bin/bash\nhere=\"$(dirname \"$0\")\"\n"
              "printf '%s\\n' \"$(cat \"$here/VERSION\")\" >> \"$here/../launched.log\"\n",
              fs::perms::owner_all);
}

enum class Image { good, garbage, noApp, twoApps };

// A gzip tar image with the given content at its top level.
void makeImage(const fs::path& image, Image kind, const fs::path& work, const std::vector<std::string>& env) {
    if (kind == Image::garbage) {
        writeFile(image, "this is not an archive\n");
        return;
    }
    const fs::path staging = work / "staging";
    fs::create_directories(staging);
    if (kind == Image::good) makeBundle(staging / "Quillbay.app", "new");
    if (kind == Image::noApp) makeBundle(staging / "Quillbay", "new");
    if (kind == Image::twoApps) {
        makeBundle(staging / "A.app", "A");
        makeBundle(staging / "B.app", "B");
    }
    ASSERT_EQ(run({findTool("tar").string(), "-czf", image.string(), "-C", staging.string(), "."}, env,
                  work / "tar.err"),
              0);
    fs::remove_all(staging);
}

enum class MoveFailure { none, first, second };

// A stand-in mv that fails the first move of the swap (to DEST.old) or the second (from DEST.new).
void makeMoveStub(const fs::path& stubs, MoveFailure failure) {
    if (failure == MoveFailure::none) return;
    const std::string test = failure == MoveFailure::first ? "case \"$2\" in *.old) exit 1;; esac\n"
                                                            : "case \"$1\" in *.new) exit 1;; esac\n";
    writeFile(stubs / "mv", "#!/bin/bash\n" + test + "exec '" + findTool("mv").string() + "' \"$@\"\n",
              fs::perms::owner_all);
}

// Waits for the detached relaunch to have written its line; no assertion on the time it takes.
std::string waitForLaunch(const fs::path& log) {
    for (int i = 0; i < 1000; ++i) {
        std::string text = readFile(log);
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return readFile(log);
}

bool hasEntryStartingWith(const fs::path& dir, const std::string& prefix) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(prefix)) return true;
    }
    return false;
}

enum class NewPath {
    free,
    file,           // a regular file sits at DEST.new, so the copy fails
    partialFolder,  // an interrupted earlier run left a partial bundle there
};

struct InstallCase {
    const char* name;
    const char* parent;  // folder holding the bundle, inside the test's directory
    Image image;
    NewPath newPath;
    bool leftoverOld;
    MoveFailure moveFailure;
    bool appStillRunning;  // the waited-for process never ends (the wait is cut to two passes)
    const char* installed;  // the version at DEST afterwards, also the one relaunched
};

const InstallCase kLinuxCases[] = {
    {"success", "Apps", Image::good, NewPath::free, false, MoveFailure::none, false, "new"},
    {"image does not unpack", "Apps", Image::garbage, NewPath::free, false, MoveFailure::none, false, "old"},
    {"no bundle in the image", "Apps", Image::noApp, NewPath::free, false, MoveFailure::none, false, "old"},
    {"first of several bundles", "Apps", Image::twoApps, NewPath::free, false, MoveFailure::none, false, "A"},
    {"copy fails", "Apps", Image::good, NewPath::file, false, MoveFailure::none, false, "old"},
    {"bundle cannot be moved aside", "Apps", Image::good, NewPath::free, false, MoveFailure::first, false, "old"},
    {"new bundle cannot be moved in: roll-back", "Apps", Image::good, NewPath::free, false, MoveFailure::second, false,
     "old"},
    {"leftover old bundle removed", "Apps", Image::good, NewPath::free, true, MoveFailure::none, false, "new"},
    {"leftover partial new bundle filled, not nested", "Apps", Image::good, NewPath::partialFolder, false,
     MoveFailure::none, false, "new"},
    {"leftover old bundle gone before a roll-back", "Apps", Image::good, NewPath::free, true, MoveFailure::second, false,
     "old"},
    {"blanks and quotes in paths", "My \"Apps\" 'dir' $HOME `x`", Image::good, NewPath::free, false, MoveFailure::none,
     false, "new"},
    {"application still running", "Apps", Image::good, NewPath::free, false, MoveFailure::none, true, "new"},
};

TEST(InstallerScript, LinuxScriptSwapsAndRelaunches) {
    for (const InstallCase& c : kLinuxCases) {
        SCOPED_TRACE(c.name);
        const bool failedBefore = HasFailure();
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        const fs::path stubs = dir.path() / "stubs";
        const fs::path tmp = dir.path() / "tmp";
        const fs::path parent = dir.path() / c.parent;
        fs::create_directories(stubs);
        fs::create_directories(tmp);
        fs::create_directories(parent);
        const std::vector<std::string> env = childEnvironment(stubs, tmp);
        const fs::path errors = dir.path() / "stderr.log";

        const fs::path dest = parent / "Quillbay.app";
        makeBundle(dest, "old");
        const fs::path image = tmp / "Quillbay-2.0 \"x\"-ID.tar.gz";
        makeImage(image, c.image, dir.path(), env);
        if (c.newPath == NewPath::file) writeFile(dest.string() + ".new", "in the way");
        if (c.newPath == NewPath::partialFolder) {
            fs::create_directories(dest.string() + ".new/share");
            writeFile(dest.string() + ".new/share/partial", "left over");
        }
        if (c.leftoverOld) makeBundle(dest.string() + ".old", "older");
        makeMoveStub(stubs, c.moveFailure);
        if (c.appStillRunning) writeFile(stubs / "seq", "#!/bin/bash\necho 1; echo 2\n", fs::perms::owner_all);
        const fs::path script = tmp / installerScriptName("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
        writeFile(script, kLinuxInstallerScript);

        {
            std::optional<LiveProcess> app;
            if (c.appStillRunning) app.emplace(env, errors);
            const pid_t pid = app ? app->pid() : endedPid(env, errors);
            ASSERT_GT(pid, 0);
            EXPECT_EQ(run({"/bin/bash", script.string(), std::to_string(pid), image.string(), dest.string()}, env,
                          errors),
                      0);
            if (app) {
                EXPECT_EQ(::kill(pid, 0), 0);  // the swap went ahead without it ending
            }
        }

        EXPECT_EQ(waitForLaunch(parent / "launched.log"), std::string(c.installed) + "\n");
        EXPECT_EQ(readFile(dest / "VERSION"), c.installed);
        EXPECT_TRUE(fs::exists(dest / "quillbay"));
        EXPECT_FALSE(fs::exists(dest.string() + ".new"));
        EXPECT_FALSE(fs::exists(dest.string() + ".old"));
        EXPECT_FALSE(fs::exists(image));
        EXPECT_FALSE(fs::exists(script));
        EXPECT_FALSE(hasEntryStartingWith(tmp, "qbupd."));
        if (!failedBefore && HasFailure()) ADD_FAILURE() << "script error output:\n" << readFile(errors);
    }
}

// macOS tools stood in for: hdiutil (the "disk image" is a tar archive that attach
// unpacks at the mount point; detach empties it), ditto (cp -a) and open (records
// its argument and the version it finds there).
void makeMacStubs(const fs::path& stubs) {
    writeFile(stubs / "hdiutil",
              "#!/bin/bash\nlog=\"$(dirname \"$0\")\"\n"
              "if [ \"$1\" = attach ]; then\n"
              "  while [ \"$#\" -gt 1 ]; do [ \"$1\" = -mountpoint ] && mnt=\"$2\"; shift; done\n"
              "  printf '%s\\n' \"$mnt\" >> \"$log/mounts.log\"\n"
              "  tar -xf \"$1\" -C \"$mnt\" 2>/dev/null\n"
              "  exit\n"
              "fi\n"
              "if [ \"$1\" = detach ]; then find \"$2\" -mindepth 1 -delete; exit; fi\n"
              "exit 1\n",
              fs::perms::owner_all);
    writeFile(stubs / "ditto", "#!/bin/bash\nexec cp -a \"$1\" \"$2\"\n", fs::perms::owner_all);
    writeFile(stubs / "open",
              "#!/bin/bash\nprintf '%s %s\\n' \"$1\" \"$(cat \"$1/VERSION\")\" >> \"$(dirname \"$0\")/open.log\"\n",
              fs::perms::owner_all);
}

const InstallCase kMacCases[] = {
    {"success", "Applications", Image::good, NewPath::free, false, MoveFailure::none, false, "new"},
    {"attach fails", "Applications", Image::garbage, NewPath::free, false, MoveFailure::none, false, "old"},
    {"no bundle in the image", "Applications", Image::noApp, NewPath::free, false, MoveFailure::none, false, "old"},
    {"new bundle cannot be moved in: roll-back", "Applications", Image::good, NewPath::free, false, MoveFailure::second,
     false, "old"},
    {"blanks and quotes in paths", "My \"Apps\" 'dir'", Image::good, NewPath::free, true, MoveFailure::none, false, "new"},
};

TEST(InstallerScript, MacScriptSwapsAndReopensWithStandIns) {
    for (const InstallCase& c : kMacCases) {
        SCOPED_TRACE(c.name);
        const bool failedBefore = HasFailure();
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        const fs::path stubs = dir.path() / "stubs";
        const fs::path parent = dir.path() / c.parent;
        fs::create_directories(stubs);
        fs::create_directories(parent);
        const std::vector<std::string> env = childEnvironment(stubs, dir.path());
        const fs::path errors = dir.path() / "stderr.log";
        makeMacStubs(stubs);
        makeMoveStub(stubs, c.moveFailure);

        const fs::path dest = parent / "Quillbay.app";
        makeBundle(dest, "old");
        if (c.leftoverOld) makeBundle(dest.string() + ".old", "older");
        const fs::path image = dir.path() / "Quillbay-2.0 'x'-ID.dmg";
        makeImage(image, c.image, dir.path(), env);
        const fs::path script = dir.path() / installerScriptName("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
        writeFile(script, kMacInstallerScript);

        EXPECT_EQ(run({"/bin/bash", script.string(), std::to_string(endedPid(env, errors)), image.string(),
                       dest.string()},
                      env, errors),
                  0);

        EXPECT_EQ(readFile(stubs / "open.log"), dest.string() + " " + c.installed + "\n");
        EXPECT_EQ(readFile(dest / "VERSION"), c.installed);
        EXPECT_FALSE(fs::exists(dest.string() + ".new"));
        EXPECT_FALSE(fs::exists(dest.string() + ".old"));
        EXPECT_FALSE(fs::exists(image));
        EXPECT_FALSE(fs::exists(script));
        // The mount point was made under /tmp and is gone again.
        std::string mounts = readFile(stubs / "mounts.log");
        ASSERT_FALSE(mounts.empty());
        mounts.pop_back();
        EXPECT_EQ(mounts.find('\n'), std::string::npos);
        EXPECT_TRUE(mounts.starts_with("/tmp/qbupd.")) << mounts;
        EXPECT_FALSE(fs::exists(mounts));
        if (!failedBefore && HasFailure()) ADD_FAILURE() << "script error output:\n" << readFile(errors);
    }
}

}  // namespace
}  // namespace qb
