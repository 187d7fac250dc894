#pragma once

// The platform services that need no desktop toolkit: transfers (libcurl),
// files, process launching, the bundle's Info.plist, the environment and
// standard error. Shared by the GTK backend and by tests.

#include <atomic>
#include <cstdint>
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
// Bounds of one download: a larger image, or one that trickles in slower
// than `stallBytesPerSecond` over `stallSeconds`, fails.
struct DownloadLimits {
    std::uint64_t maxBytes = std::uint64_t{1} << 30;
    long stallSeconds = 60;
    long stallBytesPerSecond = 1024;
};

class CurlHTTPSession final : public HTTPSession {
public:
    explicit CurlHTTPSession(DownloadLimits limits = {});
    ~CurlHTTPSession() override;
    CurlHTTPSession(const CurlHTTPSession&) = delete;
    CurlHTTPSession& operator=(const CurlHTTPSession&) = delete;

    // GET with exactly the request's headers (libcurl adds Host only), the
    // request's timeout for the whole transfer, up to 10 redirects, never from
    // https to http. A URL without a scheme fails at once.
    void dataTask(const HTTPRequest& request, DataCompletion completion) override;
    // GET into a fresh file in the temporary directory; connect timeout 30 s,
    // failed beyond the limits; the file is removed once the completion
    // returns (unless the completion moved it away).
    void downloadTask(const Url& url, DownloadCompletion completion) override;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    template <typename Body>
    void spawn(Body body);
    void reapFinished();

    DownloadLimits limits_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<Worker> workers_;
};

class PosixFileManager final : public FileManager {
public:
    std::string temporaryDirectory() const override;
    bool isWritableFileAtPath(const std::string& path) const override;
    bool fileExistsAtPath(const std::string& path) const override;
    std::optional<std::string> contentsAtPath(const std::string& path) const override;
    bool createDirectoryAtPath(const std::string& path) override;
    bool canReplaceItemAtPath(const std::string& path) const override;
    // A rename that never replaces; across file systems a copy (of a regular
    // file) to an exclusively created destination, then the source is removed.
    bool moveItem(const std::string& from, const std::string& to) override;
    // mkstemp beside the target, full write, fsync, rename over the target; mode 0644.
    bool writeFileAtomically(const std::string& path, std::string_view bytes) override;
    bool writeFile(const std::string& path, std::string_view bytes) override;
    bool removeItemAtPath(const std::string& path) override;
    std::optional<std::string> sha256HexOfFile(const std::string& path) const override;
    bool hasValidSignature(const std::string& path, std::string_view publicKey,
                           std::string_view signature) const override;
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
    // A bundle at the path, its program taken to be `executablePath`.
    explicit PlistBundle(std::string bundlePath, std::string executablePath = {});

    std::optional<PlistValue> objectForInfoDictionaryKey(const std::string& key) const override;
    std::string bundlePath() const override { return path_; }
    std::string executablePath() const override { return executable_; }

    // The top-level entries of a property list document; empty when it is not
    // one or its root is not a dictionary.
    static std::map<std::string, PlistValue> readInfoDictionary(const std::string& plistPath);

private:
    std::string path_;
    std::string executable_;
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
