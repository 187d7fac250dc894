// Times the updater's own digest function on one file. Prints one line:
// "<hex> <seconds> <MiB/s> <peak RSS KiB>".
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/posix/libcrypto.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::string> hex = qb::posix::sha256HexOfFile(path);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!hex) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const double mib = static_cast<double>(info.st_size) / (1024.0 * 1024.0);
    std::printf("%s %.6f %.1f %ld\n", hex->c_str(), elapsed.count(), mib / elapsed.count(), usage.ru_maxrss);
    return 0;
}
