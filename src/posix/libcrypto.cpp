/*
 * Hashes a file with SHA-256 and checks a file's Ed25519 signature through OpenSSL's libcrypto,
 * loaded at run time. Both public functions open the path, turn away anything but a regular file,
 * fetch the shared function table and then work with contexts that free themselves. The digest
 * reads the file in chunks, while the signature check maps it whole. The table is filled once and
 * only read afterwards, so concurrent calls can share it, while descriptors, contexts and keys
 * belong to a single call. A missing library gives the same empty or false result as an unreadable
 * file or a bad signature.
 */
#include "posix/libcrypto.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <openssl/evp.h>

#include "platform/ascii.h"
#include "posix/shared_library.h"
#include "posix/unique_fd.h"

namespace qb::posix {

namespace {

// libcrypto is bound when the first digest is taken: only an update needs
// it, and linking it would make every start-up load it.
struct Libcrypto {
    // Each pointer takes its type from the OpenSSL header, so calls through the table are
    // type-checked although decltype leaves no reference for the linker to resolve.
    decltype(&::EVP_MD_CTX_new) mdContextNew;
    decltype(&::EVP_MD_CTX_free) mdContextFree;
    decltype(&::EVP_sha256) sha256;
    decltype(&::EVP_DigestInit_ex) digestInit;
    decltype(&::EVP_DigestUpdate) digestUpdate;
    decltype(&::EVP_DigestFinal_ex) digestFinal;
    decltype(&::EVP_PKEY_new_raw_public_key) newRawPublicKey;
    decltype(&::EVP_PKEY_free) freeKey;
    decltype(&::EVP_DigestVerifyInit) digestVerifyInit;
    decltype(&::EVP_DigestVerify) digestVerify;
};

// Opened on first use, thread-safely, and kept for the life of the process;
// nullptr when libcrypto cannot be loaded.
const Libcrypto* libcrypto() {
    static SharedLibrary library(QB_LIBCRYPTO_SONAME);
    static Libcrypto functions{};
    // The initialiser of a local static runs once while other threads wait, so none sees a
    // half-filled table. The chain stops at the first missing symbol and leaves the later pointers
    // null, which is why an incomplete table is never handed out. A failure is remembered too and
    // not tried again.
    static const bool complete = library.bind("EVP_MD_CTX_new", functions.mdContextNew) &&
                                 library.bind("EVP_MD_CTX_free", functions.mdContextFree) &&
                                 library.bind("EVP_sha256", functions.sha256) &&
                                 library.bind("EVP_DigestInit_ex", functions.digestInit) &&
                                 library.bind("EVP_DigestUpdate", functions.digestUpdate) &&
                                 library.bind("EVP_DigestFinal_ex", functions.digestFinal) &&
                                 library.bind("EVP_PKEY_new_raw_public_key", functions.newRawPublicKey) &&
                                 library.bind("EVP_PKEY_free", functions.freeKey) &&
                                 library.bind("EVP_DigestVerifyInit", functions.digestVerifyInit) &&
                                 library.bind("EVP_DigestVerify", functions.digestVerify);
    return complete ? &functions : nullptr;
}

// Carries the function to call because its address is known only at run time. unique_ptr skips the
// deleter for a null context, so a failed allocation needs no extra care.
struct DigestContextFree {
    void (*free)(EVP_MD_CTX*);
    void operator()(EVP_MD_CTX* context) const { free(context); }
};

struct KeyFree {
    void (*free)(EVP_PKEY*);
    void operator()(EVP_PKEY* key) const { free(key); }
};

// A read-only mapping of a whole file, unmapped on destruction.
class FileMapping {
public:
    FileMapping(int fd, std::size_t size) : size_(size) {
        // mmap refuses a length of 0, so an empty file is never mapped.
        if (size_ == 0) return;
        void* start = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        // After a failed mapping data_ stays null beside a non-zero size, which valid() reports as
        // false.
        if (start != MAP_FAILED) {
            data_ = static_cast<const unsigned char*>(start);
            ::madvise(start, size_, MADV_SEQUENTIAL);
        }
    }
    ~FileMapping() {
        if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
    }
    // A copy would unmap the same range a second time.
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    // An empty file maps to nothing yet is readable.
    bool valid() const { return data_ || size_ == 0; }
    // Gives the verify call a non-null address even for an empty file, whose size() is 0.
    const unsigned char* data() const { return data_ ? data_ : reinterpret_cast<const unsigned char*>(""); }
    std::size_t size() const { return size_; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_;
};

}  // namespace

std::optional<std::string> sha256HexOfFile(const std::string& path) {
    // Non-blocking open so that a FIFO or device at the path cannot stall us
    // before fstat turns it away; regular files ignore the flag.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    struct stat info {};
    // The type is checked on the open descriptor, not the path, so the file that passed is the one
    // read below.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const Libcrypto* crypto = libcrypto();
    if (!crypto) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(crypto->mdContextNew(),
                                                           DigestContextFree{crypto->mdContextFree});
    if (!context || crypto->digestInit(context.get(), crypto->sha256(), nullptr) != 1) return std::nullopt;

    // 1,048,576 bytes, on the heap to spare the calling thread's stack. Short reads do no harm,
    // since each update takes just the bytes that arrived.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer.get(), kChunk);
        if (got < 0) {
            // A signal interrupted the read before it delivered anything, so repeating it loses no
            // data.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        if (crypto->digestUpdate(context.get(), buffer.get(), static_cast<std::size_t>(got)) != 1) return std::nullopt;
    }

    // Large enough for OpenSSL's digests; SHA-256 sets length to 32, which makes 64 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (crypto->digestFinal(context.get(), digest, &length) != 1) return std::nullopt;
    return hexEncoded(std::span<const unsigned char>(digest, length), HexCase::lower);
}

bool hasValidEd25519Signature(const std::string& path, std::string_view publicKey, std::string_view signature) {
    constexpr std::size_t kPublicKeySize = 32;
    constexpr std::size_t kSignatureSize = 64;
    // Both sizes are fixed by Ed25519, so a wrong length is refused before the file is opened.
    if (publicKey.size() != kPublicKeySize || signature.size() != kSignatureSize) return false;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

    const Libcrypto* crypto = libcrypto();
    if (!crypto) return false;
    const std::unique_ptr<EVP_PKEY, KeyFree> key(
        crypto->newRawPublicKey(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                publicKey.size()),
        KeyFree{crypto->freeKey});
    if (!key) return false;
    // The digest type passed below is null because Ed25519 does its own hashing. Declared after
    // the key, the context is freed before it.
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(crypto->mdContextNew(),
                                                           DigestContextFree{crypto->mdContextFree});
    // Ed25519 signs the message whole, so it is verified in one call over the mapping.
    if (!context || crypto->digestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    const FileMapping file(fd.get(), static_cast<std::size_t>(info.st_size));
    if (!file.valid()) return false;
    // Compared with 1 because OpenSSL may also return a negative error, which would count as true
    // in a plain test.
    return crypto->digestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                signature.size(), file.data(), file.size()) == 1;
}

}  // namespace qb::posix
