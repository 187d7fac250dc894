// Times the updater's own checks of a downloaded image on one file. Prints one line:
//   digest_bench FILE                       "<hex> <seconds> <MiB/s> <peak RSS KiB>"
//   digest_bench --verify KEY SIGNATURE FILE "<valid|invalid> <seconds> <MiB/s> <peak RSS KiB>"
// KEY and SIGNATURE are base64, as the build setting and the feed carry them.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "posix/libcrypto.h"
#include "update/release_signature.h"

int main(int argc, char** argv) {
    const bool verify = argc == 5 && std::strcmp(argv[1], "--verify") == 0;
    if (argc != 2 && !verify) {
        std::fprintf(stderr, "usage: %s FILE | %s --verify KEY SIGNATURE FILE\n", argv[0], argv[0]);
        return 2;
    }
    const std::string path = argv[argc - 1];
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    std::string result;
    const auto start = std::chrono::steady_clock::now();
    if (verify) {
        const qb::SignatureRequirement requirement = qb::signatureRequirement(argv[2], std::string(argv[3]));
        if (!requirement.publicKey || !requirement.signature) {
            std::fprintf(stderr, "the key or the signature is malformed\n");
            return 1;
        }
        result = qb::posix::hasValidEd25519Signature(path, *requirement.publicKey, *requirement.signature) ? "valid"
                                                                                                           : "invalid";
    } else {
        const std::optional<std::string> hex = qb::posix::sha256HexOfFile(path);
        if (!hex) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 1;
        }
        result = *hex;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const double mib = static_cast<double>(info.st_size) / (1024.0 * 1024.0);
    std::printf("%s %.6f %.1f %ld\n", result.c_str(), elapsed.count(), mib / elapsed.count(), usage.ru_maxrss);
    return 0;
}
