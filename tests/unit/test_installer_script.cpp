#include <gtest/gtest.h>

#include "support/small_disk.h"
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

void writeFile(const fs::path& path, std::string_view text,
               fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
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

constexpr const char* kIdentifier = "kr.quillbay.desktop";

// A bundle whose executable appends the bundle's VERSION (and the failure it
// was relaunched with, if any) to launched.log beside the bundle.
void makeBundle(const fs::path& bundle, const std::string& version, const std::string& identifier = kIdentifier) {
    fs::create_directories(bundle / "share");
    writeFile(bundle / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "  <key>CFBundleExecutable</key>\n  <string>quillbay</string>\n"
              "  <key>CFBundleIdentifier</key>\n  <string>" +
                  identifier + "</string>\n  <key>CFBundleShortVersionString</key>\n  <string>" + version +
                  "</string>\n</dict>\n</plist>\n");
    writeFile(bundle / "VERSION", version);
    writeFile(
        bundle / "quillbay",
        "#!/bin/bash\nhere=\"$(dirname \"$0\")\"\n"
        "printf '%s%s\\n' \"$(cat \"$here/VERSION\")\" \"${QB_UPDATE_FAILED:+ failed=$QB_UPDATE_FAILED}\" "
        ">> \"$here/../launched.log\"\n",
        fs::perms::owner_all);  // The helper the installer script exchanges the folders with, as the build makes it.
    fs::create_directories(bundle / "libexec");
    fs::copy_file(QB_SWAP_HELPER, bundle / "libexec" / "quillbay-swap");
}

enum class Image {
    good,
    garbage,
    noApp,
    twoApps,
    appIsFile,        // a regular file named Quillbay.app
    appIsLink,        // Quillbay.app is a symlink to a bundle elsewhere
    noExecutable,     // a bundle without its program
    otherIdentifier,  // someone else's app
    otherVersion,     // not the version the feed offered
    absoluteMember,   // a member with an absolute path
    parentMember,     // a member that climbs out with ".."
    linkOutside,      // a symlink inside the bundle that leads out of it
    linkInside,       // a symlink that stays inside: allowed
    fifo,             // a special file
    large,            // a good bundle with 1 MiB more in it
};

// Where the members that try to escape would land.
fs::path absoluteEscape(const fs::path& work) { return work / "escaped-absolute"; }

// A gzip tar image with the given content at its top level.
void makeImage(const fs::path& image, Image kind, const fs::path& work, const std::vector<std::string>& env) {
    if (kind == Image::garbage) {
        writeFile(image, "this is not an archive\n");
        return;
    }
    const fs::path staging = work / "staging";
    const fs::path top = kind == Image::parentMember ? staging / "inner" : staging;
    fs::create_directories(top);
    const fs::path app = top / "Quillbay.app";
    std::vector<std::string> extra;
    switch (kind) {
    case Image::noApp: makeBundle(top / "Quillbay", "new"); break;
    case Image::twoApps:
        makeBundle(top / "A.app", "A");
        makeBundle(top / "B.app", "B");
        break;
    case Image::appIsFile: writeFile(app, "not a folder"); break;
    case Image::appIsLink:
        makeBundle(work / "elsewhere.app", "new");
        fs::create_directory_symlink(work / "elsewhere.app", app);
        break;
    case Image::otherIdentifier: makeBundle(app, "new", "com.example.other"); break;
    case Image::otherVersion: makeBundle(app, "newer"); break;
    default: makeBundle(app, "new"); break;
    }
    if (kind == Image::noExecutable) fs::remove(app / "quillbay");
    if (kind == Image::linkOutside) fs::create_directory_symlink("../../..", app / "share" / "evil");
    if (kind == Image::linkInside) fs::create_symlink("../VERSION", app / "share" / "version-link");
    if (kind == Image::large) writeFile(app / "share" / "large", std::string(1 << 20, 'q'));
    if (kind == Image::fifo) {
        ASSERT_EQ(::mkfifo((app / "share" / "pipe").c_str(), 0600), 0);
    }
    if (kind == Image::absoluteMember) {
        writeFile(absoluteEscape(work), "planted");
        extra.push_back(absoluteEscape(work).string());
    }
    if (kind == Image::parentMember) {
        writeFile(staging / "escaped-parent", "planted");
        extra.push_back("../escaped-parent");
    }
    std::vector<std::string> args{findTool("tar").string(), "-czPf", image.string(), "-C", top.string(), "."};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(run(args, env, work / "tar.err"), 0);
    fs::remove_all(staging);
    fs::remove_all(work / "elsewhere.app");
    fs::remove(absoluteEscape(work));
}

// On macOS, where the script moves the bundles with mv; on Linux, where the
// bundle's helper exchanges them.
enum class MoveFailure {
    none,
    first,          // the bundle cannot be moved aside; Linux: the exchange is refused, nothing moved
    second,         // the new bundle cannot be moved in; Linux: the helper is cut off with the bundle aside
    signalBetween,  // hang-up, interrupt and terminate arrive between the moves, or during the exchange
};

// A stand-in mv for the swap's moves: the first one names DEST.old last, the
// second one names DEST.new.
void makeMoveStub(const fs::path& stubs, MoveFailure failure) {
    if (failure == MoveFailure::none) return;
    const std::string realMove = "'" + findTool("mv").string() + "' \"$@\"";
    std::string test;
    if (failure == MoveFailure::first) test = "case \"${@: -1}\" in *.old) exit 1;; esac\n";
    if (failure == MoveFailure::second) test = "for a; do case \"$a\" in *.new) exit 1;; esac; done\n";
    if (failure == MoveFailure::signalBetween) {
        test = "case \"${@: -1}\" in *.old) " + realMove +
               " || exit; kill -HUP $PPID; kill -INT $PPID; kill -TERM $PPID; sleep 0.2; exit 0;; esac\n";
    }
    writeFile(stubs / "mv", "#!/bin/bash\n" + test + "exec " + realMove + "\n", fs::perms::owner_all);
}

// A stand-in for the bundle's swap helper (kept as quillbay-swap.real beside it).
void makeSwapStub(const fs::path& bundle, MoveFailure failure) {
    if (failure == MoveFailure::none) return;
    const fs::path helper = bundle / "libexec" / "quillbay-swap";
    fs::rename(helper, helper.string() + ".real");
    std::string body;
    if (failure == MoveFailure::first) body = "exit 1\n";
    // The fall-back's first rename done, then cut off: the bundle waits aside.
    if (failure == MoveFailure::second) body = "'" + findTool("mv").string() + "' -T \"$2\" \"$2.old\"; exit 3\n";
    if (failure == MoveFailure::signalBetween) {
        body = "kill -HUP $PPID; kill -INT $PPID; kill -TERM $PPID; sleep 0.2\nexec \"$0.real\" \"$@\"\n";
    }
    writeFile(helper, "#!/bin/bash\n" + body, fs::perms::owner_all);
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
    file,           // a regular file sits at DEST.new
    partialFolder,  // an interrupted earlier run left a partial bundle there
    copyFails,      // the copy to DEST.new fails
};

struct InstallCase {
    const char* name;
    const char* parent;  // folder holding the bundle, inside the test's directory
    Image image;
    NewPath newPath;
    bool leftoverOld;
    MoveFailure moveFailure;
    bool appStillRunning;           // the waited-for process never ends (the wait is cut to two passes)
    const char* installed;          // the version at DEST afterwards, also the one relaunched
    const char* failure = nullptr;  // what the relaunched app is told, when the update did not install
    bool interrupted = false;       // an earlier run was cut off between the moves: only DEST.old exists
    const char* offered = nullptr;  // the version the feed offered, when not the one installed ("new" for "old")
};

const InstallCase kLinuxCases[] = {
    {"success", "Apps", Image::good, NewPath::free, false, MoveFailure::none, false, "new"},
    {"image does not unpack", "Apps", Image::garbage, NewPath::free, false, MoveFailure::none, false, "old",
     "unreadable"},
    {"no bundle in the image", "Apps", Image::noApp, NewPath::free, false, MoveFailure::none, false, "old",
     "unreadable"},
    {"first of several bundles", "Apps", Image::twoApps, NewPath::free, false, MoveFailure::none, false, "A"},
    {"copy fails", "Apps", Image::good, NewPath::copyFails, false, MoveFailure::none, false, "old", "swap"},
    {"a file in the way of the copy is removed", "Apps", Image::good, NewPath::file, false, MoveFailure::none, false,
     "new"},
    {"the exchange is refused", "Apps", Image::good, NewPath::free, false, MoveFailure::first, false, "old", "swap"},
    {"the bundle left aside is put back", "Apps", Image::good, NewPath::free, false, MoveFailure::second, false, "old",
     "swap"},
    {"leftover old bundle removed", "Apps", Image::good, NewPath::free, true, MoveFailure::none, false, "new"},
    {"leftover partial new bundle replaced, not nested", "Apps", Image::good, NewPath::partialFolder, false,
     MoveFailure::none, false, "new"},
    {"leftover old bundle gone before a roll-back", "Apps", Image::good, NewPath::free, true, MoveFailure::second,
     false, "old", "swap"},
    {"blanks and quotes in paths", "My \"Apps\" 'dir' $HOME `x`", Image::good, NewPath::free, false, MoveFailure::none,
     false, "new"},
    {"application still running", "Apps", Image::good, NewPath::free, false, MoveFailure::none, true, "new"},
    {"a file named like the bundle", "Apps", Image::appIsFile, NewPath::free, false, MoveFailure::none, false, "old",
     "unreadable"},
    {"the bundle is a symlink", "Apps", Image::appIsLink, NewPath::free, false, MoveFailure::none, false, "old",
     "unreadable"},
    {"a bundle without its program", "Apps", Image::noExecutable, NewPath::free, false, MoveFailure::none, false, "old",
     "unreadable"},
    {"someone else's app", "Apps", Image::otherIdentifier, NewPath::free, false, MoveFailure::none, false, "old",
     "mismatch"},
    {"another version than offered", "Apps", Image::otherVersion, NewPath::free, false, MoveFailure::none, false, "old",
     "mismatch"},
    {"absolute member", "Apps", Image::absoluteMember, NewPath::free, false, MoveFailure::none, false, "old",
     "unreadable"},
    {"member climbing out", "Apps", Image::parentMember, NewPath::free, false, MoveFailure::none, false, "old",
     "unreadable"},
    {"symlink out of the bundle", "Apps", Image::linkOutside, NewPath::free, false, MoveFailure::none, false, "old",
     "unreadable"},
    {"symlink inside the bundle", "Apps", Image::linkInside, NewPath::free, false, MoveFailure::none, false, "new"},
    {"special file", "Apps", Image::fifo, NewPath::free, false, MoveFailure::none, false, "old", "unreadable"},
    {"signals during the swap", "Apps", Image::good, NewPath::free, false, MoveFailure::signalBetween, false, "new"},
    {"an interrupted swap is rolled back first", "Apps", Image::garbage, NewPath::free, false, MoveFailure::none, false,
     "old", "unreadable", true},
    // As grep patterns, its lines would each match on their own: "new" and a bare "</string>".
    {"a line break in the offered version", "Apps", Image::good, NewPath::free, false, MoveFailure::none, false, "old",
     "mismatch", false, "new\n"},
};

struct ScriptRun {
    TempDir dir;
    fs::path stubs, tmp, parent, dest, image, script, errors;
    std::vector<std::string> env;

    explicit ScriptRun(const char* parentName) {
        stubs = dir.path() / "stubs";
        tmp = dir.path() / "tmp";
        parent = dir.path() / parentName;
        fs::create_directories(stubs);
        fs::create_directories(tmp);
        fs::create_directories(parent);
        env = childEnvironment(stubs, tmp);
        errors = dir.path() / "stderr.log";
        dest = parent / "Quillbay.app";
        image = tmp / "Quillbay-2.0 \"x\"-ID.tar.gz";
        script = tmp / installerScriptName("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
        writeFile(script, kLinuxInstallerScript);
    }

    int runScript(pid_t pid, const std::string& version) {
        return run(
            {"/bin/bash", script.string(), std::to_string(pid), image.string(), dest.string(), kIdentifier, version},
            env, errors);
    }
};

TEST(InstallerScript, LinuxScriptSwapsAndRelaunches) {
    for (const InstallCase& c : kLinuxCases) {
        SCOPED_TRACE(c.name);
        const bool failedBefore = HasFailure();
        ScriptRun r(c.parent);
        ASSERT_FALSE(r.dir.path().empty());
        makeBundle(c.interrupted ? fs::path(r.dest.string() + ".old") : r.dest, "old");
        makeImage(r.image, c.image, r.dir.path(), r.env);
        if (c.newPath == NewPath::file) writeFile(r.dest.string() + ".new", "in the way");
        if (c.newPath == NewPath::copyFails) writeFile(r.stubs / "cp", "#!/bin/bash\nexit 1\n", fs::perms::owner_all);
        if (c.newPath == NewPath::partialFolder) {
            fs::create_directories(r.dest.string() + ".new/share");
            writeFile(r.dest.string() + ".new/share/partial", "left over");
        }
        if (c.leftoverOld) makeBundle(r.dest.string() + ".old", "older");
        if (!c.interrupted) makeSwapStub(r.dest, c.moveFailure);
        if (c.appStillRunning) writeFile(r.stubs / "seq", "#!/bin/bash\necho 1; echo 2\n", fs::perms::owner_all);
        const std::string offered = c.offered ? c.offered : std::string(c.installed) == "old" ? "new" : c.installed;

        {
            std::optional<LiveProcess> app;
            if (c.appStillRunning) app.emplace(r.env, r.errors);
            const pid_t pid = app ? app->pid() : endedPid(r.env, r.errors);
            ASSERT_GT(pid, 0);
            EXPECT_EQ(r.runScript(pid, offered), 0);
            if (app) {
                EXPECT_EQ(::kill(pid, 0), 0);  // the swap went ahead without it ending
            }
        }

        const std::string told = c.failure ? std::string(" failed=") + c.failure : "";
        EXPECT_EQ(waitForLaunch(r.parent / "launched.log"), std::string(c.installed) + told + "\n");
        EXPECT_EQ(readFile(r.dest / "VERSION"), c.installed);
        EXPECT_TRUE(fs::exists(r.dest / "quillbay"));
        EXPECT_FALSE(fs::exists(r.dest / "share" / "partial"));
        EXPECT_FALSE(fs::exists(r.dest.string() + ".new"));
        EXPECT_FALSE(fs::exists(r.dest.string() + ".old"));
        EXPECT_FALSE(fs::exists(r.image));
        EXPECT_FALSE(fs::exists(r.script));
        EXPECT_FALSE(hasEntryStartingWith(r.tmp, "qbupd."));
        EXPECT_FALSE(fs::exists(absoluteEscape(r.dir.path())));
        EXPECT_FALSE(fs::exists(r.tmp / "escaped-parent"));
        if (!failedBefore && HasFailure()) ADD_FAILURE() << "script error output:\n" << readFile(r.errors);
    }
}

// ---- Killed at every step ----

// The commands of the Linux script that change the disk, each stood in for by one
// that runs the real command, takes the next step number and, at the chosen one,
// stops for good (the others only read; stopped after them, the disk is as after
// the last of these).
// (The relaunch, setsid, is the last step but the script's own removal and is
// left out: a program it started could write beside the test's own start.)
constexpr const char* kSteppedTools[] = {"mktemp", "tar", "cp", "sync", "rm", "mv"};

void makeSteppedStubs(const fs::path& stubs) {
    for (const char* tool : kSteppedTools) {
        writeFile(stubs / tool,
                  "#!/bin/bash\n'" + findTool(tool).string() +
                      "' \"$@\"; status=\"$?\"\n"
                      "n=1; until '" +
                      findTool("mkdir").string() +
                      "' \"$QB_STEPS/$n\" 2>/dev/null; do n=$((n + 1)); done\n"
                      "if [ \"$n\" = \"$QB_STOP_AT\" ]; then echo " +
                      tool + " > \"$QB_STOPPED\"; exec '" + findTool("sleep").string() +
                      "' 600; fi\nexit \"$status\"\n",
                  fs::perms::owner_all);
    }
}

// Whether the bundle's place holds a whole bundle of either version that starts.
::testing::AssertionResult startsAnApp(const ScriptRun& r) {
    const fs::path& dest = r.dest;
    if (!fs::is_directory(dest)) return ::testing::AssertionFailure() << "no folder at the bundle's place";
    if (!fs::is_regular_file(dest / "Info.plist")) return ::testing::AssertionFailure() << "no Info.plist";
    if (::access((dest / "quillbay").c_str(), X_OK) != 0) return ::testing::AssertionFailure() << "no program";
    const std::string version = readFile(dest / "VERSION");
    if (version != "old" && version != "new") return ::testing::AssertionFailure() << "version " << version;
    if (!fs::is_regular_file(dest / "libexec" / "quillbay-swap")) return ::testing::AssertionFailure() << "no helper";
    const fs::path log = r.parent / "launched.log";
    fs::remove(log);
    if (run({(dest / "quillbay").string()}, r.env, r.errors) != 0 || readFile(log) != version + "\n") {
        return ::testing::AssertionFailure() << "the program did not start: " << readFile(log);
    }
    return ::testing::AssertionSuccess() << version;
}

// kill -9 (or a power loss) at any moment leaves a bundle at the bundle's place:
// the old one, or the new one in full.
TEST(InstallerScript, LinuxScriptKilledAtAnyStepLeavesABundleThatStarts) {
    TempDir shared;
    const fs::path image = shared.path() / "image.tar.gz";
    {
        ScriptRun r("Apps");
        makeImage(image, Image::good, r.dir.path(), r.env);
    }
    int stop = 1;
    for (;; ++stop) {
        SCOPED_TRACE("stopped at step " + std::to_string(stop));
        ScriptRun r("Apps");
        makeBundle(r.dest, "old");
        fs::copy_file(image, r.image);
        makeSteppedStubs(r.stubs);
        const fs::path steps = r.dir.path() / "steps";
        const fs::path stopped = r.dir.path() / "stopped";
        fs::create_directories(steps);
        r.env.push_back("QB_STEPS=" + steps.string());
        r.env.push_back("QB_STOP_AT=" + std::to_string(stop));
        r.env.push_back("QB_STOPPED=" + stopped.string());

        // In a process group of its own, so that one signal ends the script and what it runs.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        std::vector<std::string> args{"/bin/bash",
                                      r.script.string(),
                                      std::to_string(endedPid(r.env, r.errors)),
                                      r.image.string(),
                                      r.dest.string(),
                                      kIdentifier,
                                      "new"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : r.env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t script = -1;
        ASSERT_EQ(posix_spawn(&script, argv[0], nullptr, &attributes, argv.data(), envp.data()), 0);
        posix_spawnattr_destroy(&attributes);

        int status = 0;
        bool ended = false;
        while (!fs::exists(stopped)) {
            if (::waitpid(script, &status, WNOHANG) == script) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (ended) {
            // Past the last step: the whole run, which installed the new version.
            EXPECT_EQ(waitForLaunch(r.parent / "launched.log"), "new\n");
            break;
        }
        ::kill(-script, SIGKILL);
        waitExit(script);
        EXPECT_TRUE(startsAnApp(r)) << "after " << readFile(stopped);
        if (HasFailure()) break;
    }
    EXPECT_GT(stop, 10);  // every step of the run was a place to stop
}

// A full disk is named as such, wherever the space ran out; the app stays as it was.
TEST(InstallerScript, LinuxScriptTellsAFullDisk) {
    struct Case {
        const char* name;
        bool unpackOnSmallDisk;  // else the bundle's folder is on it
    };
    const Case cases[] = {{"unpacking", true}, {"copying", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRun r("Apps");
        const fs::path small = r.dir.path() / "small";
        fs::create_directories(small);
        makeImage(r.image, Image::large, r.dir.path(), r.env);
        const fs::path report = r.dir.path() / "report";
        const std::optional<int> status = qb::testing::onSmallDisk(small, 512 * 1024, [&] {
            if (c.unpackOnSmallDisk) {
                std::erase_if(r.env, [](const std::string& e) { return e.starts_with("TMPDIR="); });
                r.env.push_back("TMPDIR=" + small.string());
            } else {
                r.parent = small;
                r.dest = small / "Quillbay.app";
            }
            makeBundle(r.dest, "old");
            r.runScript(endedPid(r.env, r.errors), "new");
            const std::string launched = waitForLaunch(r.parent / "launched.log");
            std::ofstream(report) << launched << readFile(r.dest / "VERSION") << "\n"
                                  << fs::exists(r.dest.string() + ".new") << fs::exists(r.image);
            return 0;
        });
        if (!status) GTEST_SKIP() << "no mount namespace of the test's own here";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(readFile(report), "old failed=nospace\nold\n00") << readFile(r.errors);
    }
}

// A folder that appears at DEST while a file system that cannot exchange has
// the bundle aside is neither moved into nor started: the helper leaves it (see
// FolderSwap.APlantedFolderIsNeitherReplacedNorMovedInto), the old bundle stays
// aside, whole, and nothing is launched.
TEST(InstallerScript, LinuxScriptNeverStartsAFolderPlantedBetweenTheMoves) {
    ScriptRun r("Apps");
    ASSERT_FALSE(r.dir.path().empty());
    makeBundle(r.dest, "old");
    makeImage(r.image, Image::good, r.dir.path(), r.env);
    const fs::path helper = r.dest / "libexec" / "quillbay-swap";
    writeFile(helper,
              "#!/bin/bash\n'" + findTool("mv").string() +
                  "' -T \"$2\" \"$2.old\" || exit 1\n"
                  "mkdir -p \"$2\" && printf 'theirs\\n' > \"$2/VERSION\" && cp \"$2.old/quillbay\" \"$2/quillbay\"\n"
                  "exit 3\n",
              fs::perms::owner_all);

    EXPECT_EQ(r.runScript(endedPid(r.env, r.errors), "new"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    EXPECT_EQ(readFile(r.parent / "launched.log"), "");
    EXPECT_EQ(readFile(r.dest.string() + ".old/VERSION"), "old");
    EXPECT_EQ(readFile(r.dest / "VERSION"), "theirs\n");
    EXPECT_FALSE(fs::exists(r.dest / "Quillbay.app.new"));
    EXPECT_FALSE(fs::exists(r.dest / "Quillbay.app"));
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
    {"blanks and quotes in paths", "My \"Apps\" 'dir'", Image::good, NewPath::free, true, MoveFailure::none, false,
     "new"},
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

        EXPECT_EQ(
            run({"/bin/bash", script.string(), std::to_string(endedPid(env, errors)), image.string(), dest.string()},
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
