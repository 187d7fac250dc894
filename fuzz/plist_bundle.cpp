// The Info.plist reader on any file contents, through a real file as the app reads it.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "fuzz/fuzz_check.h"
#include "posix/plist_reader.h"
#include "posix/posix_services.h"

namespace {

// A private file for the run, unlinked at once so that even a crash leaves
// nothing behind; the reader opens it again through /proc.
class ScratchFile {
public:
    ScratchFile() {
        // A memory file system where there is one: every input is written to the file.
        const char* directory = std::getenv("TMPDIR");
        if (::access("/dev/shm", W_OK) == 0) directory = "/dev/shm";
        std::string pattern = std::string(directory && *directory ? directory : "/tmp") + "/qb-fuzz-plist.XXXXXX";
        fd_ = ::mkstemp(pattern.data());
        QB_FUZZ_CHECK(fd_ >= 0);
        ::unlink(pattern.c_str());
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~ScratchFile() { ::close(fd_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void replaceContents(const std::uint8_t* data, std::size_t size) {
        QB_FUZZ_CHECK(::ftruncate(fd_, 0) == 0);
        for (std::size_t done = 0; done < size;) {
            const ssize_t written = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            QB_FUZZ_CHECK(written > 0);
            done += static_cast<std::size_t>(written);
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// Equal entries, reals compared by their bits so that NaN equals itself.
bool sameEntries(const std::map<std::string, qb::PlistValue>& a, const std::map<std::string, qb::PlistValue>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        const double* realX = std::get_if<double>(&x.second);
        const double* realY = std::get_if<double>(&y.second);
        if (realX && realY) {
            return x.first == y.first && std::bit_cast<std::uint64_t>(*realX) == std::bit_cast<std::uint64_t>(*realY);
        }
        return x == y;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFile file;
    file.replaceContents(data, size);
    const auto info = qb::posix::PlistBundle::readInfoDictionary(file.path());
    // The file and the bytes give the same answer.
    const auto parsed = qb::posix::parseInfoDictionary(std::string_view(reinterpret_cast<const char*>(data), size));
    QB_FUZZ_CHECK(sameEntries(info, parsed.value_or(std::map<std::string, qb::PlistValue>{})));
    return 0;
}
