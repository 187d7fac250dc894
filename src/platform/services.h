#pragma once

// Process-level services: the main queue, hand-offs to the desktop, the
// bundle, the environment, files and processes.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace qb {

// A repeating timer; destroying it stops it.
class Timer {
public:
    virtual ~Timer() = default;
};

class MainQueue {
public:
    virtual ~MainQueue() = default;
    // Runs the work on the main thread soon. Safe from any thread.
    virtual void async(std::function<void()> work) = 0;
    // Runs the work once on the main thread after the delay. Main thread only.
    virtual void asyncAfter(double seconds, std::function<void()> work) = 0;
    // Runs the work every interval on the main thread, first one interval from now.
    virtual std::unique_ptr<Timer> scheduledRepeatingTimer(double interval, std::function<void()> work) = 0;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // Hands an address or a file URL to the desktop's default handler. Never through a shell.
    virtual bool openURL(const Url& url) = 0;
    // Shows the file's folder with the file selected, or else opens the
    // folder; `done` runs once with whether anything opened it.
    virtual void showInFolder(const std::string& path, std::function<void(bool shown)> done) = 0;
    // The user's download folder as the desktop's settings name it, when they do.
    virtual std::optional<std::string> desktopDownloadFolder() const = 0;
};

// The system's view of the network connection.
class NetworkMonitor {
public:
    virtual ~NetworkMonitor() = default;
    // `handler` runs on the main thread each time the system reports the
    // network available after it was not. One handler; a new one replaces it.
    virtual void setBecameAvailableHandler(std::function<void()> handler) = 0;
};

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual void clearContents() = 0;
    virtual void setString(const std::string& text) = 0;  // plain text
};

class Bundle {
public:
    virtual ~Bundle() = default;
    // The information property list's value under the key, or nothing.
    virtual std::optional<PlistValue> objectForInfoDictionaryKey(const std::string& key) const = 0;
    // Absolute path of the application bundle directory.
    virtual std::string bundlePath() const = 0;
    // The running program, with every link resolved.
    virtual std::string executablePath() const = 0;
};

class ProcessInfo {
public:
    virtual ~ProcessInfo() = default;
    virtual std::map<std::string, std::string> environment() const = 0;
    virtual int processIdentifier() const = 0;
};

class StandardError {
public:
    virtual ~StandardError() = default;
    // One write of the bytes.
    virtual void write(std::string_view bytes) = 0;
};

class FileManager {
public:
    virtual ~FileManager() = default;
    // The user's temporary directory, without a trailing slash.
    virtual std::string temporaryDirectory() const = 0;
    virtual bool isWritableFileAtPath(const std::string& path) const = 0;
    virtual bool fileExistsAtPath(const std::string& path) const = 0;
    // The whole regular file, or nothing.
    virtual std::optional<std::string> contentsAtPath(const std::string& path) const = 0;
    // Creates the folder and any missing parents; true when it exists afterwards.
    virtual bool createDirectoryAtPath(const std::string& path) = 0;
    // Whether the item could be swapped for another by renames in its folder,
    // and by no one else: the folder belongs to this user, is neither
    // world-writable nor sticky, and an entry can be made and removed there.
    virtual bool canReplaceItemAtPath(const std::string& path) const = 0;
    // Never replaces an existing destination.
    virtual bool moveItem(const std::string& from, const std::string& to) = 0;
    // Written in full under another unique name, then moved into place.
    virtual bool writeFileAtomically(const std::string& path, std::string_view bytes) = 0;
    // Removes a file (not a folder); false when nothing was removed. Safe from any thread.
    virtual bool removeItemAtPath(const std::string& path) = 0;
    // A plain write that replaces an existing file.
    virtual bool writeFile(const std::string& path, std::string_view bytes) = 0;
    // SHA-256 of the regular file as 64 lower-case hex digits; nothing when it
    // cannot be read. Safe from any thread.
    virtual std::optional<std::string> sha256HexOfFile(const std::string& path) const = 0;
    // Whether `signature` (64 bytes) is a valid Ed25519 signature of the whole
    // file under `publicKey` (32 raw bytes). Safe from any thread.
    virtual bool hasValidSignature(const std::string& path, std::string_view publicKey,
                                   std::string_view signature) const = 0;
};

class TaskLauncher {
public:
    virtual ~TaskLauncher() = default;
    // Starts the executable with the arguments (no shell) in a session of its
    // own, inheriting environment, directory and standard streams. Not awaited.
    virtual bool launch(const std::string& executable, const std::vector<std::string>& arguments) = 0;
};

struct HTTPRequest {
    Url url;
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
    double timeoutInterval = 60;
    std::vector<std::pair<std::string, std::string>> headers;
    // A longer body fails the request; 0: no bound.
    std::size_t maxBodyBytes = 0;
};

// A response; `isHTTP` is false for file URLs, which carry no status.
struct URLResponse {
    bool isHTTP = true;
    long statusCode = 0;
};

// The error of a download that could not be written for want of room on the disk.
inline constexpr std::string_view kDiskFullError = "No space left on device";

class HTTPSession {
public:
    virtual ~HTTPSession() = default;
    using DataCompletion = std::function<void(std::optional<std::string> body, std::optional<URLResponse> response,
                                              std::optional<std::string> error)>;
    // The file at `location` is removed once the completion returns.
    using DownloadCompletion = std::function<void(
        std::optional<std::string> location, std::optional<URLResponse> response, std::optional<std::string> error)>;
    // Completions run once, on a thread of the session's own. TLS is always verified.
    virtual void dataTask(const HTTPRequest& request, DataCompletion completion) = 0;
    // A plain GET with the session's defaults.
    virtual void downloadTask(const Url& url, DownloadCompletion completion) = 0;
};

}  // namespace qb
