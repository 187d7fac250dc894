/*
 * Runs each data or download task as a blocking libcurl transfer on a thread of its own. A task
 * enters through spawn, which records its worker under the mutex; the transfer then sets up a
 * handle, goes through perform and calls its completion on that same thread. The shared stopping
 * flag ties it together: the destructor sets it, the progress callback turns it into an abort, and
 * the aborted transfer ends without a completion.
 */
#include <cerrno>
#include <mutex>
#include <strings.h>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/libcurl.h"
#include "platform/posix/posix_services.h"
#include "platform/posix/unique_fd.h"

namespace qb::posix {

namespace {

struct EasyDeleter {
    const Libcurl* curl;
    void operator()(CURL* handle) const { curl->easyCleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
    const Libcurl* curl;
    void operator()(curl_slist* list) const { curl->slistFreeAll(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

constexpr long kMaxRedirects = 10;
constexpr long kDownloadBufferSize = 512 * 1024;
constexpr long kDownloadConnectTimeout = 30;
constexpr long kLowSpeedLimit = 1;  // bytes per second
constexpr long kLowSpeedTime = 60;  // seconds

// Adds one header line; the list keeps owning whatever head libcurl returns.
void append(const Libcurl& curl, HeaderList& list, const std::string& line) {
    // On failure libcurl leaves the list as it was.
    if (curl_slist* head = curl.slistAppend(list.get(), line.c_str())) {
        (void)list.release();
        // Appending to a non-empty list returns the same head, so without the release above, reset
        // would free the list it is about to hold.
        list.reset(head);
    }
}

// A non-zero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which perform
// looks for.
int onTransferInfo(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

size_t onBodyData(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

size_t onFileData(char* data, size_t size, size_t count, void* fd) {
    const size_t total = size * count;
    // Anything short of the whole chunk ends the transfer with a write error.
    return writeAll(*static_cast<int*>(fd), std::string_view(data, total)) ? total : 0;
}

// libcurl copies the URL string but keeps the stopping pointer, so the flag must outlive the
// transfer. The destructor ensures that by joining the workers.
void setCommonOptions(const Libcurl& curl, CURL* handle, const std::string& url, std::atomic<bool>* stopping) {
    curl.easySetopt(handle, CURLOPT_URL, url.c_str());
    curl.easySetopt(handle, CURLOPT_HTTPGET, 1L);
    // Transfers run on several threads, where libcurl's signal-based time-outs must not be used.
    curl.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A web server must not be able to send a transfer to a local file.
    curl.easySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easySetopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easySetopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl.easySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Progress reporting is off by default; without this line onTransferInfo would not be called
    // and stopping could not interrupt a transfer.
    curl.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    curl.easySetopt(handle, CURLOPT_XFERINFODATA, stopping);
}

// HTTP answers carry their final status; a file URL has none and is only a
// response when it was read.
std::optional<URLResponse> responseOf(const Libcurl& curl, CURL* handle, bool succeeded) {
    // After redirects this is the scheme of the last URL. The comparison ignores case so that the
    // spelling libcurl returns does not matter.
    const char* scheme = nullptr;
    curl.easyGetinfo(handle, CURLINFO_SCHEME, &scheme);
    if (scheme && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0)) {
        long status = 0;
        curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // No status line arrived, for example because the connection failed.
        if (status == 0) return std::nullopt;
        return URLResponse{true, status};
    }
    if (succeeded && scheme && strcasecmp(scheme, "file") == 0) return URLResponse{false, 0};
    return std::nullopt;
}

// Removes the download's file unless the completion moved it away (and
// something else now holds the name).
void removeIfStillOurs(const std::string& path, int fd) {
    struct stat ours {};
    struct stat there {};
    if (fstat(fd, &ours) != 0 || stat(path.c_str(), &there) != 0) return;
    // Device and inode together identify the file. The descriptor must still be open here: it
    // keeps the inode from being reused, so a match really means the same file.
    if (ours.st_dev == there.st_dev && ours.st_ino == there.st_ino) ::unlink(path.c_str());
}

// How a transfer ended, once it did not end by the session stopping.
struct Ending {
    std::optional<URLResponse> response;
    std::optional<std::string> error;  // set when it failed
};

// Runs the prepared transfer. Nothing when the session stopped it: the
// completion of a transfer aborted that way is dropped.
std::optional<Ending> perform(const Libcurl& curl, CURL* handle, const std::atomic<bool>& stopping) {
    const CURLcode result = curl.easyPerform(handle);
    // Both tests are needed: only an abort that coincides with the stop flag is dropped, and other
    // failures are reported.
    if (result == CURLE_ABORTED_BY_CALLBACK && stopping.load()) return std::nullopt;
    // A failure after the headers still carries its status. An HTTP error such as 404 is not a
    // failure here: it ends as CURLE_OK with status 404 and no error text.
    if (result != CURLE_OK) return Ending{responseOf(curl, handle, false), std::string(curl.easyStrerror(result))};
    return Ending{responseOf(curl, handle, true), std::nullopt};
}

constexpr const char* kNoHandleError = "Out of memory";
constexpr const char* kNoThreadError = "Could not start the transfer";
constexpr const char* kNoFileError = "Could not create a temporary file";

}  // namespace

CurlHTTPSession::CurlHTTPSession() = default;

CurlHTTPSession::~CurlHTTPSession() {
    // Set before the lock is taken: a concurrent spawn either has its worker in the list before
    // the swap, or gets the lock later and sees the flag.
    stopping_ = true;
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        // The threads are joined outside the lock, so a completion still running can call into the
        // session without blocking on this destructor.
        workers.swap(workers_);
    }
    for (Worker& worker : workers) worker.thread.join();
}

// The caller must hold the mutex. The finished flag is the last thing a worker sets, so each join
// here waits only for the thread to exit.
void CurlHTTPSession::reapFinished() {
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.finished->load()) return false;
        worker.thread.join();
        return true;
    });
}

template <typename Body>
void CurlHTTPSession::spawn(Body body) {
    // Shared with the thread, so that the task still exists for abandon when the thread cannot be
    // started.
    auto task = std::make_shared<Body>(std::move(body));
    {
        std::lock_guard lock(mutex_);
        // Once the session is stopping, a new task is dropped without a completion, as a stopped
        // transfer is.
        if (stopping_) return;
        reapFinished();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([task, finished] {
                (*task)();
                finished->store(true);
            });
            workers_.push_back({std::move(thread), std::move(finished)});
            return;
        } catch (const std::system_error&) {
        }
    }
    // Reached only when no thread started. The completion then runs on the caller's thread, after
    // the lock is released.
    task->abandon();
}

namespace {

// The work of one data task; `abandon` answers when no thread could be started.
struct DataTransfer {
    std::atomic<bool>* stopping;
    HTTPRequest request;
    HTTPSession::DataCompletion completion;

    void abandon() { completion(std::nullopt, std::nullopt, std::string(kNoThreadError)); }

    void operator()() {
        // Opened here, on the transfer's own thread, so the main loop never waits for it.
        const Libcurl* curl = libcurl();
        if (!curl) {
            completion(std::nullopt, std::nullopt, libcurlLoadError());
            return;
        }
        EasyHandle handle(curl->easyInit(), EasyDeleter{curl});
        if (!handle) {
            completion(std::nullopt, std::nullopt, std::string(kNoHandleError));
            return;
        }
        HeaderList headers(nullptr, HeaderListDeleter{curl});
        for (const auto& [name, value] : request.headers) {
            // In libcurl's syntax "Name;" sends a header with an empty value, whereas "Name:"
            // would remove it.
            append(*curl, headers, value.empty() ? name + ";" : name + ": " + value);
        }
        append(*curl, headers, "Accept:");  // only the request's own headers go out

        const std::string url = request.url.absoluteString();
        std::string body;
        setCommonOptions(*curl, handle.get(), url, stopping);
        // libcurl does not copy the list, so it has to live until perform returns; the same holds
        // for the body string below.
        curl->easySetopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
        curl->easySetopt(handle.get(), CURLOPT_WRITEFUNCTION, onBodyData);
        curl->easySetopt(handle.get(), CURLOPT_WRITEDATA, &body);
        if (request.timeoutInterval > 0) {
            // Seconds become milliseconds, so 2.5 gives 2500, covering the whole transfer. Zero or
            // less leaves libcurl's default of no limit.
            curl->easySetopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutInterval * 1000));
        }
        std::optional<Ending> ending = perform(*curl, handle.get(), *stopping);
        if (!ending) return;
        // A failed transfer hands over no body, even if part of it arrived, but keeps any
        // response.
        completion(ending->error ? std::nullopt : std::optional<std::string>(std::move(body)), ending->response,
                   std::move(ending->error));
    }
};

struct DownloadTransfer {
    std::atomic<bool>* stopping;
    std::string url;
    HTTPSession::DownloadCompletion completion;

    void abandon() { completion(std::nullopt, std::nullopt, std::string(kNoThreadError)); }

    void operator()() {
        const Libcurl* curl = libcurl();
        if (!curl) {
            completion(std::nullopt, std::nullopt, libcurlLoadError());
            return;
        }
        std::string path = temporaryDirectoryPath() + "/qb-download.XXXXXX";
        // mkostemp writes the unique name into path itself, hence the mutable data().
        const int fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) {
            completion(std::nullopt, std::nullopt, std::string(kNoFileError));
            return;
        }
        UniqueFd file(fd);
        EasyHandle handle(curl->easyInit(), EasyDeleter{curl});
        if (!handle) {
            ::unlink(path.c_str());
            completion(std::nullopt, std::nullopt, std::string(kNoHandleError));
            return;
        }
        // onFileData reads the descriptor through this variable's address, so it must stay in
        // scope during perform.
        int sink = file.get();
        setCommonOptions(*curl, handle.get(), url, stopping);
        // Downloads have no total time limit, so a large file may take as long as it needs. They
        // fail after 30 seconds without a connection, or when the speed stays under 1 byte per
        // second for 60 seconds.
        curl->easySetopt(handle.get(), CURLOPT_BUFFERSIZE, kDownloadBufferSize);
        curl->easySetopt(handle.get(), CURLOPT_CONNECTTIMEOUT, kDownloadConnectTimeout);
        curl->easySetopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimit);
        curl->easySetopt(handle.get(), CURLOPT_LOW_SPEED_TIME, kLowSpeedTime);
        curl->easySetopt(handle.get(), CURLOPT_WRITEFUNCTION, onFileData);
        curl->easySetopt(handle.get(), CURLOPT_WRITEDATA, &sink);
        std::optional<Ending> ending = perform(*curl, handle.get(), *stopping);
        if (!ending) {
            ::unlink(path.c_str());
            return;
        }
        completion(ending->error ? std::nullopt : std::optional<std::string>(path), ending->response,
                   std::move(ending->error));
        // The completion must move or copy the file before it returns, because whatever is still
        // at the path is deleted now.
        removeIfStillOurs(path, file.get());
    }
};

}  // namespace

void CurlHTTPSession::dataTask(const HTTPRequest& request, DataCompletion completion) {
    spawn(DataTransfer{&stopping_, request, std::move(completion)});
}

void CurlHTTPSession::downloadTask(const Url& url, DownloadCompletion completion) {
    spawn(DownloadTransfer{&stopping_, url.absoluteString(), std::move(completion)});
}

}  // namespace qb::posix
