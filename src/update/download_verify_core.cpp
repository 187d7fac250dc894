#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <random>

#include <openssl/evp.h>

#include "platform/shared_library.h"
#include "update/download_verify.h"

namespace qb {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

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

std::string progressText(std::string_view version) {
    std::string text = "퀼베이 ";
    text.append(version).append(" 받는 중\u2026");
    return text;
}

std::string newUUIDString() {
    // The name only has to be fresh; the system's own random source is enough for that.
    std::array<unsigned char, 16> bytes{};
    std::random_device device;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHexUpper[bytes[i] >> 4];
        text += kHexUpper[bytes[i] & 0x0F];
    }
    return text;
}

std::string_view imageExtension() {
#if defined(__APPLE__)
    return ".dmg";
#else
    return ".tar.gz";
#endif
}

std::string downloadedFileName(std::string_view version, std::string_view uuid, std::string_view extension) {
    std::string name = "Quillbay-";
    name.reserve(name.size() + version.size() + 1 + uuid.size() + extension.size());
    // The version comes from the network. Once separators (and NUL, which would cut
    // the path short) are gone, the name is a single component that starts with
    // "Quillbay-", so it can never be "." or ".." whatever dots the version holds;
    // dots stay, because ordinary versions are full of them. Control characters go
    // too, so the name prints and types as it reads.
    for (char c : version) {
        const auto byte = static_cast<unsigned char>(c);
        name += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) ? '_' : c;
    }
    name.append("-").append(uuid).append(extension);
    return name;
}

std::optional<std::string> sha256HexOfFile(const std::string& path) {
    // Non-blocking open so that a FIFO or device at the path cannot stall us
    // before fstat turns it away; regular files ignore the flag.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return std::nullopt;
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
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHexLower[digest[i] >> 4];
        hex += kHexLower[digest[i] & 0x0F];
    }
    return hex;
}

std::optional<std::string> expectedDigest(const std::optional<std::string>& sha256) {
    if (!sha256 || sha256->empty()) return std::nullopt;
    std::string lowered = *sha256;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

bool digestMatches(const std::optional<std::string>& sha256, std::string_view actualHex) {
    const std::optional<std::string> expected = expectedDigest(sha256);
    return expected && *expected == actualHex;
}

}  // namespace qb
