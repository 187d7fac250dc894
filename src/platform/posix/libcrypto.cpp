#include "platform/posix/libcrypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <openssl/evp.h>

#include "platform/ascii.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/shared_library.h"

namespace qb::posix {

namespace {

// libcrypto is bound when the first digest is taken: only an update needs
// it, and linking it would make every start-up load it.
struct Libcrypto {
    decltype(&::EVP_MD_CTX_new) mdContextNew;
    decltype(&::EVP_MD_CTX_free) mdContextFree;
    decltype(&::EVP_sha256) sha256;
    decltype(&::EVP_DigestInit_ex) digestInit;
    decltype(&::EVP_DigestUpdate) digestUpdate;
    decltype(&::EVP_DigestFinal_ex) digestFinal;
};

// Opened on first use, thread-safely, and kept for the life of the process;
// nullptr when libcrypto cannot be loaded.
const Libcrypto* libcrypto() {
    static SharedLibrary library(QB_LIBCRYPTO_SONAME);
    static Libcrypto functions{};
    static const bool complete =
        library.bind("EVP_MD_CTX_new", functions.mdContextNew) &&
        library.bind("EVP_MD_CTX_free", functions.mdContextFree) && library.bind("EVP_sha256", functions.sha256) &&
        library.bind("EVP_DigestInit_ex", functions.digestInit) &&
        library.bind("EVP_DigestUpdate", functions.digestUpdate) &&
        library.bind("EVP_DigestFinal_ex", functions.digestFinal);
    return complete ? &functions : nullptr;
}

struct DigestContextFree {
    void (*free)(EVP_MD_CTX*);
    void operator()(EVP_MD_CTX* context) const { free(context); }
};

}  // namespace

std::optional<std::string> sha256HexOfFile(const std::string& path) {
    // Non-blocking open so that a FIFO or device at the path cannot stall us
    // before fstat turns it away; regular files ignore the flag.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const Libcrypto* crypto = libcrypto();
    if (!crypto) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(crypto->mdContextNew(),
                                                            DigestContextFree{crypto->mdContextFree});
    if (!context || crypto->digestInit(context.get(), crypto->sha256(), nullptr) != 1) return std::nullopt;

    constexpr std::size_t kChunk = std::size_t{1} << 20;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer.get(), kChunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        if (crypto->digestUpdate(context.get(), buffer.get(), static_cast<std::size_t>(got)) != 1) return std::nullopt;
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (crypto->digestFinal(context.get(), digest, &length) != 1) return std::nullopt;
    return hexEncoded(std::span<const unsigned char>(digest, length), HexCase::lower);
}

}  // namespace qb::posix
