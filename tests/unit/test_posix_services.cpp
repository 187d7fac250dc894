/*
 * Runs the POSIX side of the app's services against the real system: bundle values, files, child
 * processes, standard error and transfers through libcurl. Each test works in a temporary
 * directory or against a local HTTP server of its own and looks at what is left on disk or was
 * received, not just at return values. Environment changes are confined to a scope by ScopedEnv.
 * The fetch and download helpers turn the session's asynchronous completions into plain results by
 * waiting on a future. Cases that need a second file system or a small disk are skipped where the
 * machine offers none.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix/posix_services.h"
#include "support/small_disk.h"
#include "support/test_http_server.h"

namespace qb::posix {
namespace {

namespace fs = std::filesystem;
using qb::testing::CannedResponse;
using qb::testing::TestHttpServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using qb::testing::TempDir;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the text is flushed and the file closed before the next statement
// reads it.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Lists the names directly inside the directory, folders included, without descending. The set is
// sorted, so results compare regardless of the order on disk.
std::set<std::string> entries(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // A null value removes the variable, while an empty string sets it to empty; the TMPDIR test
    // needs both.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the pointer from getenv may no longer be valid after the
        // change below.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // A variable that was set but empty is set to empty again, and one that did not exist is
        // removed; the optional keeps the two apart.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // The name is kept as a pointer, so the text must outlive the object; callers pass string
    // literals.
    const char* name_;
    // Empty when the variable did not exist before.
    std::optional<std::string> old_;
};

// --- Info.plist ---------------------------------------------------------------

constexpr const char* kFixturePlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleShortVersionString</key><string>1.4.2</string>
  <key>QBStartURL</key><string>https://quillbay.kr/start?x=1&amp;y=퀼</string>
  <key>Empty</key><string></string>
  <key>Count</key><integer>42</integer>
  <key>Negative</key><integer>-7</integer>
  <key>Ratio</key><real>2.5</real>
  <key>Yes</key><true/>
  <key>No</key><false/>
  <key>When</key><date>2024-01-02T03:04:05Z</date>
  <key>List</key><array><string>a</string></array>
  <key>Nested</key><dict><key>k</key><string>v</string></dict>
  <key>Blob</key><data>AAE=</data>
</dict>
</plist>
)";

// Text, integers, reals and booleans keep their type, and the date, array, dictionary and data
// entries all become PlistOther. An empty string is a value of its own and differs from a missing
// key.
TEST(PlistBundle, MapsEachValueTypeOfTheInfoDictionary) {
    TempDir bundle;
    writeText(bundle / "Info.plist", kFixturePlist);
    const PlistBundle info(bundle.path().string());

    struct Case {
        const char* key;
        std::optional<PlistValue> expected;
    };
    const Case cases[] = {
        {"CFBundleShortVersionString", PlistValue{std::string("1.4.2")}},
        {"QBStartURL", PlistValue{std::string("https://quillbay.kr/start?x=1&y=퀼")}},
        {"Empty", PlistValue{std::string()}},
        {"Count", PlistValue{std::int64_t{42}}},
        {"Negative", PlistValue{std::int64_t{-7}}},
        {"Ratio", PlistValue{2.5}},
        {"Yes", PlistValue{true}},
        {"No", PlistValue{false}},
        {"When", PlistValue{PlistOther{}}},
        {"List", PlistValue{PlistOther{}}},
        {"Nested", PlistValue{PlistOther{}}},
        {"Blob", PlistValue{PlistOther{}}},
        {"Missing", std::nullopt},
        {"cfbundleshortversionstring", std::nullopt},  // keys are exact
        {"k", std::nullopt},                           // only the top level counts
    };
    // The key "k" occurs inside Nested, so finding it here would mean that inner dictionaries leak
    // into the top level.
    for (const Case& c : cases) {
        EXPECT_EQ(info.objectForInfoDictionaryKey(c.key), c.expected) << c.key;
    }
    EXPECT_EQ(info.bundlePath(), bundle.path().string());
}

// The static reader gives an empty map instead of an error. In the broken document the key A and
// its text come before the damage, and must still not be reported.
TEST(PlistBundle, UnreadableDocumentsGiveNoValues) {
    const std::pair<const char*, const char*> documents[] = {
        {"missing", nullptr},
        {"not a plist", "hello"},
        {"array root", R"(<?xml version="1.0"?><plist version="1.0"><array><string>x</string></array></plist>)"},
        {"broken xml", R"(<?xml version="1.0"?><plist version="1.0"><dict><key>A</key><string>x</dict>)"},
    };
    for (const auto& [name, text] : documents) {
        TempDir bundle;
        // The null row writes no file at all.
        if (text) writeText(bundle / "Info.plist", text);
        EXPECT_TRUE(PlistBundle::readInfoDictionary(bundle / "Info.plist").empty()) << name;
        EXPECT_EQ(PlistBundle(bundle.path().string()).objectForInfoDictionaryKey("A"), std::nullopt) << name;
    }
}

TEST(PlistBundle, DefaultBundleIsTheDirectoryOfTheRunningExecutable) {
    const PlistBundle bundle;
    // On Linux /proc/self/exe links to the running program, and canonical resolves that link along
    // with others in the path.
    EXPECT_EQ(bundle.bundlePath(), fs::canonical("/proc/self/exe").parent_path().string());
}

// --- files --------------------------------------------------------------------

TEST(PosixFileManager, TemporaryDirectoryFollowsTMPDIRWithoutTrailingSlash) {
    // Unset and empty both fall back to /tmp. Trailing slashes are removed, but "/" keeps its one
    // slash because stripping it would leave an empty path.
    const std::pair<const char*, std::string> cases[] = {
        {nullptr, "/tmp"}, {"", "/tmp"}, {"/var/tmp", "/var/tmp"}, {"/var/tmp///", "/var/tmp"}, {"/", "/"},
    };
    for (const auto& [value, expected] : cases) {
        // Restored at the end of each round, so the rows do not affect one another.
        ScopedEnv env("TMPDIR", value);
        EXPECT_EQ(PosixFileManager().temporaryDirectory(), expected) << (value ? value : "(unset)");
    }
}

TEST(PosixFileManager, WritableAnswersForExistingWritablePathsOnly) {
    TempDir dir;
    PosixFileManager files;
    EXPECT_TRUE(files.isWritableFileAtPath(dir.path().string()));
    // A path that does not exist counts as not writable, even though its parent directory would
    // allow it to be created.
    EXPECT_FALSE(files.isWritableFileAtPath(dir / "missing"));
    EXPECT_FALSE(files.isWritableFileAtPath(""));
}

TEST(PosixFileManager, MoveNeverReplacesAnExistingDestination) {
    TempDir dir;
    PosixFileManager files;
    writeText(dir / "a", "new");
    writeText(dir / "b", "old");
    // A refused move must leave both files as they were; the next two lines check each side.
    EXPECT_FALSE(files.moveItem(dir / "a", dir / "b"));
    EXPECT_EQ(readFile(dir / "a"), "new");
    EXPECT_EQ(readFile(dir / "b"), "old");

    // The source is still there after the refusal above, so the same file can now move to a free
    // name.
    EXPECT_TRUE(files.moveItem(dir / "a", dir / "c"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(readFile(dir / "c"), "new");

    EXPECT_FALSE(files.moveItem(dir / "a", dir / "d"));  // source gone
    fs::create_directory(dir / "folder");
    // Directories move by the same call as files.
    EXPECT_TRUE(files.moveItem(dir / "folder", dir / "renamed"));
    EXPECT_TRUE(fs::is_directory(dir / "renamed"));
}

// A rename cannot cross file systems, so the move has to copy the data and then remove the source.
// The outcome must look the same as for a plain rename.
TEST(PosixFileManager, MoveAcrossFileSystemsCopiesAndNeverReplaces) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system";
    struct stat shm {};
    struct stat tmp {};
    TempDir other("/dev/shm");
    TempDir here;
    ASSERT_EQ(stat(other.path().c_str(), &shm), 0);
    ASSERT_EQ(stat(here.path().c_str(), &tmp), 0);
    // With equal device numbers a plain rename would succeed, and the copying path would not be
    // tested.
    if (shm.st_dev == tmp.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";

    PosixFileManager files;
    // The odd 17 bytes keep the size off a multiple of common buffer sizes, so the copy has to
    // handle a short last piece.
    std::string payload(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats after 251 bytes, which does not divide a power-of-two block, so a lost,
    // repeated or shifted block changes the content.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31 % 251);
    writeText(other / "image", payload);
    writeText(here / "taken", "keep");

    // The refusal has to hold on the copying path too, and the source must survive it.
    EXPECT_FALSE(files.moveItem(other / "image", here / "taken"));
    EXPECT_EQ(readFile(here / "taken"), "keep");
    EXPECT_TRUE(fs::exists(other / "image"));

    EXPECT_TRUE(files.moveItem(other / "image", here / "image"));
    EXPECT_EQ(readFile(here / "image"), payload);
    // The source goes away only with a successful move, so there is one copy at the end.
    EXPECT_FALSE(fs::exists(other / "image"));
}

TEST(PosixFileManager, AtomicWriteReplacesInFullAndLeavesNoTemporaryFile) {
    TempDir dir;
    PosixFileManager files;
    const std::string target = dir / "qb-update.sh";
    EXPECT_TRUE(files.writeFileAtomically(target, "first version"));
    // The second text is shorter than the first, so remains of the old content would show in the
    // comparison.
    EXPECT_TRUE(files.writeFileAtomically(target, "second"));
    EXPECT_EQ(readFile(target), "second");
    // The target must be the single entry left, which shows that the file used for the write has
    // been renamed or removed.
    EXPECT_THAT(entries(dir.path()), ElementsAre("qb-update.sh"));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask removes the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // The parent directory is missing here; the write fails and does not create it.
    EXPECT_FALSE(files.writeFileAtomically(dir / "missing/x.sh", "text"));
    EXPECT_THAT(entries(dir.path()), ElementsAre("qb-update.sh"));
}

// Whichever step fails, the temporary file goes with the attempt.
TEST(PosixFileManager, AFailedAtomicWriteLeavesNoTemporaryFile) {
    struct Case {
        const char* name;
        // A non-empty folder at the target makes the last step fail after the text has been
        // written.
        bool folderAtTarget;   // the rename cannot replace a folder
        // With a limit of 4 bytes the 22 bytes of text cannot be written in full, so the failure
        // comes before the rename.
        rlim_t fileSizeLimit;  // the write stops at this size (RLIM_INFINITY: no limit)
    };
    const Case cases[] = {
        {"the rename fails", true, RLIM_INFINITY},
        {"the write fails", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir / "qb-update.sh";
        if (c.folderAtTarget) fs::create_directories(fs::path(target) / "inside");
        // Taken after the folder is made, so that the folder counts as part of the expected state.
        const auto before = entries(dir.path());
        // In a child of its own, so that the limit and its signal stay there.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The default action of SIGXFSZ ends the process. When the signal is ignored, the
            // write fails with an error that the code under test can handle.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
            // Code 3 marks a failed set-up, so that it is not mistaken for the expected failure,
            // which exits with 1.
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            PosixFileManager files;
            // Leaves the child without running destructors or exit handlers. Otherwise the child's
            // copy of the TempDir could remove the directory the parent is about to inspect.
            _exit(files.writeFileAtomically(target, "longer than four bytes") ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit code to read, so this must hold before the next
        // check.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        // The same names as before the attempt means that no temporary file was left behind.
        EXPECT_EQ(entries(dir.path()), before);
    }
}

// Unlike the atomic write, this is tested without a promise about readers in between. The shorter
// second text shows that the old content is cut off first.
TEST(PosixFileManager, PlainWriteTruncatesAndCreatesWithMode0644) {
    TempDir dir;
    PosixFileManager files;
    const std::string target = dir / "page.png";
    EXPECT_TRUE(files.writeFile(target, "a longer first text"));
    EXPECT_TRUE(files.writeFile(target, "short"));
    EXPECT_EQ(readFile(target), "short");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_FALSE(files.writeFile(dir / "missing/page.png", "x"));
}

// --- processes ----------------------------------------------------------------

bool waitForFile(const std::string& path) {
    // Waits up to 1000 times 20 ms, about 20 seconds, since the launched program runs
    // independently of the test.
    for (int i = 0; i < 1000; ++i) {
        // An existing but empty file does not count yet.
        if (fs::exists(path) && fs::file_size(path) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The script writes its result under a temporary name and then renames it, so waitForFile cannot
// pick up half the output. The session id is field 6 of the stat line, which is index 5 in a bash
// array that starts at 0.
TEST(PosixTaskLauncher, StartsTheProgramInItsOwnSessionWithArgumentsAndEnvironment) {
    TempDir dir;
    const std::string script = dir / "probe.sh";
    const std::string result = dir / "result";
    // Fields 6 of /proc/<pid>/stat is the session id; the process leads its session when they agree.
    writeText(script,
              "read -r -a stat < /proc/$$/stat\n"
              "{ echo \"$0\"; printf '%s\\n' \"$@\"; echo \"$QB_LAUNCH_PROBE\";"
              "  [ \"${stat[5]}\" = \"$$\" ] && echo own-session; } > \"$1.tmp\"\n"
              "mv \"$1.tmp\" \"$1\"\n");
    // Has to be set before the launch, because a process receives its environment when it starts.
    ScopedEnv env("QB_LAUNCH_PROBE", "inherited");
    PosixTaskLauncher launcher;
    // One argument has a space and another has both kinds of quotes; each must arrive as a single
    // argument, which rules out a pass through a shell's word splitting.
    ASSERT_TRUE(launcher.launch("/bin/bash", {script, result, "two words", "it's \"quoted\""}));
    ASSERT_TRUE(waitForFile(result));
    EXPECT_EQ(readFile(result), script + "\n" + result + "\ntwo words\nit's \"quoted\"\ninherited\nown-session\n");
}

// The launcher has to report a failed start to its caller at once, and not just let a child end
// unnoticed. The three cases are a missing program, a file without the execute bit, and a
// directory.
TEST(PosixTaskLauncher, ReportsAProgramThatCannotBeStarted) {
    TempDir dir;
    writeText(dir / "not-executable", "#!/bin/sh\n");
    // Sets the mode outright, so the result does not depend on the umask.
    chmod((dir / "not-executable").c_str(), 0644);
    PosixTaskLauncher launcher;
    EXPECT_FALSE(launcher.launch(dir / "missing-bash", {"x"}));
    EXPECT_FALSE(launcher.launch(dir / "not-executable", {}));
    EXPECT_FALSE(launcher.launch(dir.path().string(), {}));  // a directory
}

TEST(SystemProcessInfo, ReportsTheEnvironmentAndProcessId) {
    // The value contains an equals sign, so the name must be split off at the first one, and the
    // blank must be kept.
    ScopedEnv env("QB_PROCESS_INFO_PROBE", "a=b c");
    SystemProcessInfo info;
    const auto variables = info.environment();
    EXPECT_EQ(variables.at("QB_PROCESS_INFO_PROBE"), "a=b c");
    // The next line builds a string from this pointer, which is not allowed for null.
    ASSERT_NE(std::getenv("PATH"), nullptr);
    EXPECT_EQ(variables.at("PATH"), std::getenv("PATH"));
    EXPECT_EQ(info.processIdentifier(), getpid());
}

TEST(FdStandardError, WritesTheBytesToDescriptorTwo) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Keeps the real standard error reachable while descriptor 2 points at the pipe.
    const int saved = dup(STDERR_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    // The text is far smaller than a pipe's buffer, so the write completes although nobody is
    // reading yet.
    FdStandardError().write("snapshot: /tmp/x.png\n");
    // Restored before the checks, so that a failure message reaches the real standard error and
    // not the pipe.
    dup2(saved, STDERR_FILENO);
    close(saved);
    // With the restore above, this closes the last write end. If nothing had been written, the
    // read would then report the end of the data instead of waiting.
    close(pipeEnds[1]);
    char buffer[64] = {};
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    close(pipeEnds[0]);
    // A failed read gives a negative count, which is turned into an empty string instead of a huge
    // length.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "snapshot: /tmp/x.png\n");
}

// --- transfers ----------------------------------------------------------------

// A port that nobody listens on: bound once, then released.
int unusedPort() {
    TestHttpServer probe;
    return probe.port();
}

// For transfers that must still be open when a timeout or the end of the session comes.
CannedResponse stalled() {
    CannedResponse response;
    response.stall = true;
    return response;
}

// The three parts are optional by themselves: an empty body differs from no body, and a response
// can come together with an error, as with a redirect loop.
struct DataResult {
    std::optional<std::string> body;
    std::optional<URLResponse> response;
    std::optional<std::string> error;
};

// Starts the transfer and waits for its completion, which is expected within 60 seconds. The
// completion refers to the local promise, so the function must not return before it has run.
DataResult fetch(CurlHTTPSession& session, const HTTPRequest& request) {
    std::promise<DataResult> promise;
    auto future = promise.get_future();
    session.dataTask(request, [&promise](auto body, auto response, auto error) {
        promise.set_value({std::move(body), std::move(response), std::move(error)});
    });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return future.get();
}

// The address must be one that Url::parse accepts, since the result is dereferenced unchecked.
// Tests adjust the timeout or the body bound on the returned copy.
HTTPRequest feedRequest(const std::string& url) {
    return HTTPRequest{*Url::parse(url),
                       CachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
                       15,
                       {{"User-Agent", "QuillbayDesktop/1.3.0 (linux)"}}};
}

// Taking the expected text from the linked libcurl keeps the tests independent of its wording,
// which differs between versions.
std::string curlMessage(CURLcode code) { return curl_easy_strerror(code); }

TEST(CurlHTTPSession, SendsOnlyTheRequestsOwnHeaders) {
    TestHttpServer server;
    server.route("/version.json", {200, {{"Content-Type", "application/json"}}, R"({"version":"1"})"});
    CurlHTTPSession session;
    const DataResult result = fetch(session, feedRequest(server.url("/version.json")));

    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.body, R"({"version":"1"})");
    ASSERT_TRUE(result.response);
    EXPECT_TRUE(result.response->isHTTP);
    EXPECT_EQ(result.response->statusCode, 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/version.json");
    std::vector<std::string> names;
    for (const auto& header : requests[0].headers) names.push_back(header.first);
    // The matcher fails on any extra name. By itself libcurl would also send an Accept header, so
    // this shows that it is suppressed.
    EXPECT_THAT(names, UnorderedElementsAre("Host", "User-Agent"));
    EXPECT_EQ(requests[0].header("User-Agent"), "QuillbayDesktop/1.3.0 (linux)");
}

// An HTTP status such as 404 is a result and not an error. Redirects are followed, and when
// following fails, the last 302 response is delivered together with the error and without a body.
TEST(CurlHTTPSession, ReportsStatusesBodiesAndRedirectsAsReceived) {
    TestHttpServer server;
    server.route("/missing", {404, {}, "not here"});
    server.route("/empty", {204, {}, ""});
    server.route("/moved", {302, {{"Location", "/final"}}, ""});
    server.route("/final", {200, {}, "arrived"});
    server.route("/loop", {302, {{"Location", "/loop"}}, ""});
    // A server must not be able to lead the session to a local file, although file addresses work
    // when requested directly.
    server.route("/to-file", {302, {{"Location", "file:///etc/hostname"}}, ""});
    CurlHTTPSession session;

    struct Case {
        const char* path;
        std::optional<std::string> body;
        std::optional<long> status;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"/missing", "not here", 404, std::nullopt},
        {"/empty", "", 204, std::nullopt},
        {"/moved", "arrived", 200, std::nullopt},
        {"/loop", std::nullopt, 302, curlMessage(CURLE_TOO_MANY_REDIRECTS)},
        {"/to-file", std::nullopt, 302, curlMessage(CURLE_UNSUPPORTED_PROTOCOL)},
    };
    for (const Case& c : cases) {
        const DataResult result = fetch(session, feedRequest(server.url(c.path)));
        EXPECT_EQ(result.body, c.body) << c.path;
        EXPECT_EQ(result.error, c.error) << c.path;
        // Stops before the dereference below if no response came with the result.
        ASSERT_TRUE(result.response) << c.path;
        EXPECT_EQ(result.response->statusCode, *c.status) << c.path;
    }
}

TEST(CurlHTTPSession, ReadsFileURLsAsResponsesWithoutStatus) {
    TempDir dir;
    writeText(dir / "feed.json", "{\"version\":\"9\"}");
    CurlHTTPSession session;

    const DataResult found = fetch(session, feedRequest("file://" + (dir / "feed.json")));
    EXPECT_EQ(found.body, "{\"version\":\"9\"}");
    EXPECT_EQ(found.error, std::nullopt);
    ASSERT_TRUE(found.response);
    // A file has no HTTP status, so callers must look at isHTTP before they judge statusCode.
    EXPECT_FALSE(found.response->isHTTP);

    const DataResult missing = fetch(session, feedRequest("file://" + (dir / "none.json")));
    EXPECT_EQ(missing.body, std::nullopt);
    // With a file that cannot be read there is no response at all, unlike the failed redirects,
    // which carry one.
    EXPECT_EQ(missing.response, std::nullopt);
    EXPECT_EQ(missing.error, curlMessage(CURLE_FILE_COULDNT_READ_FILE));
}

TEST(CurlHTTPSession, TransportFailuresCarryLibcurlsText) {
    // The probe server is released before the real one starts.
    const int closedPort = unusedPort();
    TestHttpServer server;
    server.route("/slow", stalled());
    CurlHTTPSession session;

    const DataResult refused = fetch(session, feedRequest("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
    EXPECT_EQ(refused.error, curlMessage(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(refused.body, std::nullopt);

    HTTPRequest slow = feedRequest(server.url("/slow"));
    // Far below the 60 seconds that fetch waits, so the transfer's own timeout is what ends it.
    slow.timeoutInterval = 0.3;
    const DataResult timedOut = fetch(session, slow);
    EXPECT_EQ(timedOut.error, curlMessage(CURLE_OPERATION_TIMEDOUT));
    EXPECT_EQ(timedOut.body, std::nullopt);
}

// Records what the completion was given, plus the file's content at that moment, because the file
// may be gone by the time the test looks.
struct DownloadResult {
    std::optional<std::string> location;
    std::optional<std::string> contentAtCompletion;
    std::optional<URLResponse> response;
    std::optional<std::string> error;
};

// Downloads with a session of its own and records what the completion saw;
// `keepAs` moves the file away inside it. The session is gone (its thread
// joined, its clean-up done) when this returns.
DownloadResult download(const std::string& url, const std::string& keepAs = {}, DownloadLimits limits = {}) {
    // Declared outside the block below, so that it outlives the session whose completion uses it.
    std::promise<DownloadResult> promise;
    auto future = promise.get_future();
    {
        CurlHTTPSession session(limits);
        session.downloadTask(*Url::parse(url), [&](auto location, auto response, auto error) {
            DownloadResult result{location, std::nullopt, response, error};
            // Must come before the rename, after which the location no longer names a file.
            if (location) result.contentAtCompletion = readFile(*location);
            // A rename works within one file system, so keepAs has to be on the same one as the
            // temporary directory.
            if (location && !keepAs.empty()) fs::rename(*location, keepAs);
            promise.set_value(std::move(result));
        });
        // The wait is inside the block because leaving it destroys the session, which would abort
        // a transfer still running.
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }
    return future.get();
}

TEST(CurlHTTPSession, DownloadsIntoAFreshFileRemovedAfterTheCompletion) {
    TestHttpServer server;
    std::string image(2 * 1024 * 1024 + 3, 'q');
    server.route("/Quillbay-2.0.tar.gz", {200, {}, image});
    server.route("/gone", {404, {}, "no such image"});

    const DownloadResult plain = download(server.url("/Quillbay-2.0.tar.gz"));
    ASSERT_TRUE(plain.location);
    EXPECT_EQ(plain.error, std::nullopt);
    EXPECT_EQ(plain.contentAtCompletion, image);
    EXPECT_EQ(fs::path(*plain.location).parent_path().string(), temporaryDirectoryPath());
    // The session removes the file once the completion has returned, so whoever wants it must move
    // or read it inside the completion.
    EXPECT_FALSE(fs::exists(*plain.location));
    ASSERT_TRUE(plain.response);
    EXPECT_EQ(plain.response->statusCode, 200);

    TempDir keep;
    const DownloadResult kept = download(server.url("/Quillbay-2.0.tar.gz"), keep / "image");
    // The clean-up goes by the original path, so a file moved away in the completion is kept.
    EXPECT_EQ(readFile(keep / "image"), image);
    // Two downloads of one address get different names, so they cannot overwrite each other.
    EXPECT_NE(kept.location, plain.location);

    const DownloadResult missing = download(server.url("/gone"));
    ASSERT_TRUE(missing.location);  // an answer is a download, whatever its status
    EXPECT_EQ(missing.contentAtCompletion, "no such image");
    ASSERT_TRUE(missing.response);
    EXPECT_EQ(missing.response->statusCode, 404);
}

TEST(CurlHTTPSession, BrokenDownloadsReportAnErrorAndNoFile) {
    TestHttpServer server;
    // The transfer ends before the announced length has arrived, which libcurl reports as a
    // partial file.
    server.route("/cut", {200, {}, std::string(256 * 1024, 'x'), true});
    // A folder of the test's own: other tests download into the shared one at the same time.
    TempDir tmp;
    // Declared after the directory, so the variable is restored before the directory is removed.
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());

    const DownloadResult cut = download(server.url("/cut"));
    EXPECT_EQ(cut.location, std::nullopt);
    EXPECT_EQ(cut.error, curlMessage(CURLE_PARTIAL_FILE));

    const DownloadResult refused = download("http://127.0.0.1:" + std::to_string(unusedPort()) + "/");
    EXPECT_EQ(refused.location, std::nullopt);
    EXPECT_EQ(refused.error, curlMessage(CURLE_COULDNT_CONNECT));

    // Covers both failures above: one broke off after data had arrived, the other had no
    // connection.
    EXPECT_THAT(entries(tmp.path()), IsEmpty());
}

// libcurl by default guesses a protocol for an address without one. Here both kinds of download
// must fail instead, so that a malformed address does not turn into a web request.
TEST(CurlHTTPSession, AddressesWithoutSchemeAreNeverGuessed) {
    TestHttpServer server;
    server.route("/version.json", {200, {}, R"({"version":"1"})"});
    const std::string port = std::to_string(server.port());
    // A host and port read as a scheme of their own, and a reference without one.
    for (const std::string& address :
         {"localhost:" + port + "/version.json", "//127.0.0.1:" + port + "/version.json"}) {
        SCOPED_TRACE(address);
        // The parser accepts these addresses, so the refusal has to come from the session.
        ASSERT_TRUE(Url::parse(address));
        CurlHTTPSession session;
        const DataResult data = fetch(session, feedRequest(address));
        EXPECT_EQ(data.body, std::nullopt);
        EXPECT_TRUE(data.error);
        const DownloadResult image = download(address);
        EXPECT_EQ(image.location, std::nullopt);
        EXPECT_TRUE(image.error);
    }
    // An error alone would not prove the point; the server must not have been contacted either.
    EXPECT_TRUE(server.requests().empty());
}

TEST(CurlHTTPSession, BodiesBeyondTheRequestsBoundFail) {
    TestHttpServer server;
    server.route("/long", {200, {}, std::string(4096, 'x')});
    CurlHTTPSession session;
    HTTPRequest request = feedRequest(server.url("/long"));
    // The bound is inclusive: 4096 bytes pass with a bound of 4096 and fail with 4095. A failed
    // transfer delivers no shortened body.
    request.maxBodyBytes = 4096;
    EXPECT_EQ(fetch(session, request).body, std::string(4096, 'x'));
    request.maxBodyBytes = 4095;
    const DataResult cut = fetch(session, request);
    EXPECT_EQ(cut.body, std::nullopt);
    // libcurl gives this error when the receiving side refuses data, which is how the bound stops
    // the transfer.
    EXPECT_EQ(cut.error, curlMessage(CURLE_WRITE_ERROR));
}

TEST(CurlHTTPSession, DownloadsBeyondTheSizeBoundFailAndLeaveNoFile) {
    // An announced length is refused before the body; a body without one is stopped at the bound.
    struct Case {
        const char* name;
        // Decides whether the client learns the length in advance, so the table covers both ways
        // of noticing an oversized body.
        qb::testing::Framing framing;
    };
    const Case cases[] = {
        {"announced length", qb::testing::Framing::length},
        {"chunked", qb::testing::Framing::chunked},
        {"ended by the connection's close", qb::testing::Framing::close},
    };
    TempDir tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    // The bound is 32 KiB. The large body is twice that, and the fitting one matches it exactly
    // and must be accepted in each framing.
    const DownloadLimits small{.maxBytes = 32 * 1024};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        CannedResponse big{200, {}, std::string(64 * 1024, 'x')};
        big.framing = c.framing;
        CannedResponse fits{200, {}, std::string(32 * 1024, 'x')};
        fits.framing = c.framing;
        server.route("/big", big);
        server.route("/fits", fits);

        const DownloadResult tooBig = download(server.url("/big"), {}, small);
        EXPECT_EQ(tooBig.location, std::nullopt);
        EXPECT_TRUE(tooBig.error);
        const DownloadResult fitting = download(server.url("/fits"), {}, small);
        ASSERT_TRUE(fitting.location);
        EXPECT_EQ(fitting.contentAtCompletion, std::string(32 * 1024, 'x'));
    }

    // Checked once after all six downloads; the files of the accepted ones are gone too, since
    // their sessions have ended.
    EXPECT_THAT(entries(tmp.path()), IsEmpty());
}

// A download that finds no room on the disk says so, and leaves nothing behind.
TEST(CurlHTTPSession, ADownloadOnAFullDiskSaysSoAndLeavesNoFile) {
    TestHttpServer server;
    // The body is 1 MiB and the disk holds 256 KiB, so the space runs out during the transfer.
    server.route("/image", {200, {}, std::string(1 << 20, 'x')});
    TempDir dir;
    const fs::path small = dir.path() / "small";
    fs::create_directories(small);
    // Placed beside the small disk and not on it, where it would need room and would be counted
    // among the entries.
    const fs::path report = dir.path() / "report";
    const std::optional<int> status = qb::testing::onSmallDisk(small, 256 * 1024, [&] {
        // Sends the download's temporary file to the small disk.
        ScopedEnv tmp("TMPDIR", small.c_str());
        const DownloadResult result = download(server.url("/image"));
        // Writes three facts in one line: 0 for no location, the error text, and after the bar the
        // number of files left.
        std::ofstream(report) << result.location.has_value() << result.error.value_or("(none)") << "|"
                              << entries(small).size();
        return 0;
    });
    // An empty status means the small disk could not be set up, which says nothing about the
    // download.
    if (!status) GTEST_SKIP() << "no mount namespace of the test's own here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(report), "0No space left on device|0");
}

// Ending the session must neither wait for open transfers nor call their completions, because the
// objects those refer to may be about to go away.
TEST(CurlHTTPSession, DestroyingTheSessionAbortsTransfersWithoutCompleting) {
    TestHttpServer server;
    server.route("/slow", stalled());
    // Outlives the session, and is atomic because completions may run on the session's own thread.
    std::atomic<int> completions{0};
    {
        CurlHTTPSession session;
        HTTPRequest request = feedRequest(server.url("/slow"));
        // Long enough that the timeout cannot be what ends the transfer during the test.
        request.timeoutInterval = 600;
        session.dataTask(request, [&](auto, auto, auto) { ++completions; });
        session.downloadTask(*Url::parse(server.url("/slow")), [&](auto, auto, auto) { ++completions; });
        // Let the first request reach the server before the session goes away.
        for (int i = 0; i < 1000 && server.requests().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // If no request had arrived, there would be no open transfer to abort and the final count
        // of 0 would prove nothing.
        ASSERT_FALSE(server.requests().empty());
    }
    // Read after the block, when the session's destructor has finished and no completion can
    // follow.
    EXPECT_EQ(completions.load(), 0);
}

}  // namespace
}  // namespace qb::posix
