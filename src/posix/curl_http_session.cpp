#include <strings.h>
#include <cerrno>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii.h"
#include "posix/libcurl.h"
#include "posix/posix_services.h"
#include "posix/unique_fd.h"
#include "update/redirect_policy.h"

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

void append(const Libcurl& curl, HeaderList& list, const std::string& line) {
    // On failure libcurl leaves the list as it was.
    if (curl_slist* head = curl.slistAppend(list.get(), line.c_str())) {
        (void)list.release();
        list.reset(head);
    }
}

int onTransferInfo(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

// A data task's body, and how long it may grow.
struct BodySink {
    std::string text;
    std::size_t maxBytes;  // 0: no bound
};

size_t onBodyData(char* data, size_t size, size_t count, void* sink) {
    auto& body = *static_cast<BodySink*>(sink);
    const size_t total = size * count;
    // Returning less than given ends the transfer with a write error.
    if (body.maxBytes != 0 && total > body.maxBytes - body.text.size()) return 0;
    body.text.append(data, total);
    return total;
}

// Where a download's bytes go, and how many more it may have.
struct FileSink {
    int fd;
    std::uint64_t written = 0;
    std::uint64_t maxBytes;
    bool diskFull = false;  // a write found no room
};

size_t onFileData(char* data, size_t size, size_t count, void* sink) {
    auto& file = *static_cast<FileSink*>(sink);
    const size_t total = size * count;
    // A body without a length can still grow past the bound; stop it there.
    if (total > file.maxBytes - file.written) return 0;
    file.written += total;
    // Anything short of the whole chunk ends the transfer with a write error.
    if (writeAll(file.fd, std::string_view(data, total))) return total;
    file.diskFull = errno == ENOSPC || errno == EDQUOT;
    return 0;
}

void setCommonOptions(const Libcurl& curl, CURL* handle, const Url& address, std::atomic<bool>* stopping) {
    const std::string url = address.absoluteString();
    curl.easySetopt(handle, CURLOPT_URL, url.c_str());
    curl.easySetopt(handle, CURLOPT_HTTPGET, 1L);
    curl.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A web server must not be able to send a transfer to a local file, nor
    // a secure transfer on over plain HTTP.
    const std::string redirects = redirectSchemes(address.scheme());
    curl.easySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, redirects.c_str());
    curl.easySetopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easySetopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl.easySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    curl.easySetopt(handle, CURLOPT_XFERINFODATA, stopping);
}

// HTTP answers carry their final status; a file URL has none and is only a
// response when it was read.
std::optional<URLResponse> responseOf(const Libcurl& curl, CURL* handle, bool succeeded) {
    const char* scheme = nullptr;
    curl.easyGetinfo(handle, CURLINFO_SCHEME, &scheme);
    if (scheme && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0)) {
        long status = 0;
        curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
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
    if (result == CURLE_ABORTED_BY_CALLBACK && stopping.load()) return std::nullopt;
    if (result != CURLE_OK) return Ending{responseOf(curl, handle, false), std::string(curl.easyStrerror(result))};
    return Ending{responseOf(curl, handle, true), std::nullopt};
}

constexpr const char* kNoHandleError = "Out of memory";
// libcurl would guess plain HTTP for an address without a scheme it knows
// ("host:port/path" reads as the scheme "host").
constexpr const char* kNoSchemeError = "The address names no http, https or file scheme";

bool hasTransferScheme(const Url& url) {
    const std::string scheme = asciiLowercased(url.scheme());
    return scheme == "http" || scheme == "https" || scheme == "file";
}
constexpr const char* kNoThreadError = "Could not start the transfer";
constexpr const char* kNoFileError = "Could not create a temporary file";

}  // namespace

CurlHTTPSession::CurlHTTPSession(DownloadLimits limits) : limits_(limits) {}

CurlHTTPSession::~CurlHTTPSession() {
    stopping_ = true;
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (Worker& worker : workers) worker.thread.join();
}

void CurlHTTPSession::reapFinished() {
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.finished->load()) return false;
        worker.thread.join();
        return true;
    });
}

template <typename Body>
void CurlHTTPSession::spawn(Body body) {
    auto task = std::make_shared<Body>(std::move(body));
    {
        std::lock_guard lock(mutex_);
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
        if (!hasTransferScheme(request.url)) {
            completion(std::nullopt, std::nullopt, std::string(kNoSchemeError));
            return;
        }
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
            append(*curl, headers, value.empty() ? name + ";" : name + ": " + value);
        }
        append(*curl, headers, "Accept:");  // only the request's own headers go out

        BodySink body{{}, request.maxBodyBytes};
        setCommonOptions(*curl, handle.get(), request.url, stopping);
        curl->easySetopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
        curl->easySetopt(handle.get(), CURLOPT_WRITEFUNCTION, onBodyData);
        curl->easySetopt(handle.get(), CURLOPT_WRITEDATA, &body);
        if (request.timeoutInterval > 0) {
            curl->easySetopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutInterval * 1000));
        }
        std::optional<Ending> ending = perform(*curl, handle.get(), *stopping);
        if (!ending) return;
        completion(ending->error ? std::nullopt : std::optional<std::string>(std::move(body.text)), ending->response,
                   std::move(ending->error));
    }
};

struct DownloadTransfer {
    std::atomic<bool>* stopping;
    Url url;
    DownloadLimits limits;
    HTTPSession::DownloadCompletion completion;

    void abandon() { completion(std::nullopt, std::nullopt, std::string(kNoThreadError)); }

    void operator()() {
        if (!hasTransferScheme(url)) {
            completion(std::nullopt, std::nullopt, std::string(kNoSchemeError));
            return;
        }
        const Libcurl* curl = libcurl();
        if (!curl) {
            completion(std::nullopt, std::nullopt, libcurlLoadError());
            return;
        }
        std::string path = temporaryDirectoryPath() + "/qb-download.XXXXXX";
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
        FileSink sink{file.get(), 0, limits.maxBytes};
        setCommonOptions(*curl, handle.get(), url, stopping);
        curl->easySetopt(handle.get(), CURLOPT_BUFFERSIZE, kDownloadBufferSize);
        curl->easySetopt(handle.get(), CURLOPT_CONNECTTIMEOUT, kDownloadConnectTimeout);
        curl->easySetopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, limits.stallBytesPerSecond);
        curl->easySetopt(handle.get(), CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
        // An announced length beyond the bound fails before anything is written.
        curl->easySetopt(handle.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
        curl->easySetopt(handle.get(), CURLOPT_WRITEFUNCTION, onFileData);
        curl->easySetopt(handle.get(), CURLOPT_WRITEDATA, &sink);
        std::optional<Ending> ending = perform(*curl, handle.get(), *stopping);
        if (!ending) {
            ::unlink(path.c_str());
            return;
        }
        if (ending->error && sink.diskFull) ending->error = std::string(kDiskFullError);
        completion(ending->error ? std::nullopt : std::optional<std::string>(path), ending->response,
                   std::move(ending->error));
        removeIfStillOurs(path, file.get());
    }
};

}  // namespace

void CurlHTTPSession::dataTask(const HTTPRequest& request, DataCompletion completion) {
    spawn(DataTransfer{&stopping_, request, std::move(completion)});
}

void CurlHTTPSession::downloadTask(const Url& url, DownloadCompletion completion) {
    spawn(DownloadTransfer{&stopping_, url, limits_, std::move(completion)});
}

}  // namespace qb::posix
