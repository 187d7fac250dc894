#pragma once

// The platform services that need no desktop toolkit: transfers (libcurl),
// files, process launching, the bundle's Info.plist, the environment and
// standard error. Shared by the GTK backend and by tests.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/services.h"

namespace qb::posix {

// $TMPDIR when set and not empty, else /tmp; never with a trailing slash.
std::string temporaryDirectoryPath();

// Every transfer runs on a thread of its own; completions run on that thread.
// Destroying the session aborts the transfers still running and waits for
// their threads; the completions of aborted transfers are dropped.
class CurlHTTPSession final : public HTTPSession {
public:
    CurlHTTPSession();
    ~CurlHTTPSession() override;
    CurlHTTPSession(const CurlHTTPSession&) = delete;
    CurlHTTPSession& operator=(const CurlHTTPSession&) = delete;

    // GET with exactly the request's headers (libcurl adds Host only), the
    // request's timeout for the whole transfer, up to 10 redirects.
    void dataTask(const HTTPRequest& request, DataCompletion completion) override;
    // GET into a fresh file in the temporary directory; connect timeout 30 s,
    // aborted when under 1 byte/s for 60 s; the file is removed once the
    // completion returns (unless the completion moved it away).
    void downloadTask(const Url& url, DownloadCompletion completion) override;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    template <typename Body>
    void spawn(Body body);
    void reapFinished();

    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<Worker> workers_;
};

class PosixFileManager final : public FileManager {
public:
    std::string temporaryDirectory() const override;
    bool isWritableFileAtPath(const std::string& path) const override;
    // A rename that never replaces; across file systems a copy (of a regular
    // file) to an exclusively created destination, then the source is removed.
    bool moveItem(const std::string& from, const std::string& to) override;
    // mkstemp beside the target, full write, fsync, rename over the target; mode 0644.
    bool writeFileAtomically(const std::string& path, std::string_view bytes) override;
    bool writeFile(const std::string& path, std::string_view bytes) override;
    std::optional<std::string> sha256HexOfFile(const std::string& path) const override;
};

class PosixTaskLauncher final : public TaskLauncher {
public:
    // posix_spawn in a new session; argv[0] is the executable's path.
    bool launch(const std::string& executable, const std::vector<std::string>& arguments) override;
};

// The bundle directory and its Info.plist (XML or binary), read once at
// construction. A file that is there but is no readable property list gives
// no values, and says so in one line on standard error.
class PlistBundle final : public Bundle {
public:
    // The bundle is the directory holding the running executable (real path).
    PlistBundle();
    explicit PlistBundle(std::string bundlePath);

    std::optional<PlistValue> objectForInfoDictionaryKey(const std::string& key) const override;
    std::string bundlePath() const override { return path_; }

    // The top-level entries of a property list document; empty when it is not
    // one or its root is not a dictionary.
    static std::map<std::string, PlistValue> readInfoDictionary(const std::string& plistPath);

private:
    std::string path_;
    std::map<std::string, PlistValue> info_;
};

class SystemProcessInfo final : public ProcessInfo {
public:
    std::map<std::string, std::string> environment() const override;
    int processIdentifier() const override;
};

class FdStandardError final : public StandardError {
public:
    void write(std::string_view bytes) override;
};

}  // namespace qb::posix
