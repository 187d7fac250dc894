// Times one download through the updater's transfer code. The file lands in
// $TMPDIR, as it does for the updater. Prints one line:
// "<status> <bytes> <seconds> <MiB/s> <peak RSS KiB>".
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "platform/url.h"
#include "posix/posix_services.h"

// Runs one transfer on a CurlHTTPSession and blocks until its completion handler has filled in the
// shared locals, which one mutex guards. Exit code 2 means bad arguments or an unparsable URL, 1 a
// reported transfer error. The HTTP status is printed without being judged.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    const std::optional<qb::Url> url = qb::Url::parse(argv[1]);
    if (!url) {
        std::fprintf(stderr, "%s: not a URL\n", argv[1]);
        return 2;
    }

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    long status = 0;
    // Stays -1 when there is no file to stat, which sets that case apart from an empty download's
    // 0.
    long long bytes = -1;
    std::string error;

    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point end;
    {
        // The handler's captured locals are declared outside this block, so they outlive the
        // session.
        qb::posix::CurlHTTPSession session;
        session.downloadTask(*url, [&](std::optional<std::string> location, std::optional<qb::URLResponse> response,
                                       std::optional<std::string> failure) {
            // Read before the lock and the stat, so neither counts towards the transfer time.
            const auto now = std::chrono::steady_clock::now();
            struct stat info {};
            std::lock_guard lock(mutex);
            end = now;
            if (response) status = response->statusCode;
            if (location && ::stat(location->c_str(), &info) == 0) bytes = info.st_size;
            if (failure) error = *failure;
            finished = true;
            done.notify_one();
        });
        std::unique_lock lock(mutex);
        // The predicate covers a handler that finished before this wait began, as well as spurious
        // wakeups.
        done.wait(lock, [&] { return finished; });
    }
    if (!error.empty()) {
        std::fprintf(stderr, "download failed: %s\n", error.c_str());
        return 1;
    }
    const std::chrono::duration<double> elapsed = end - start;
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("%ld %lld %.6f %.1f %ld\n", status, bytes, elapsed.count(), mib / elapsed.count(), usage.ru_maxrss);
    return 0;
}
