#include "posix/posix_download_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/directory_names.h"
#include "posix/unique_fd.h"

namespace qb::posix {

namespace {

// A shared lock: this process may hold one file more than once.
class FlockHold final : public FileHold {
public:
    explicit FlockHold(int fd) : fd_(fd) {}

private:
    UniqueFd fd_;
};

std::unique_ptr<FileHold> lockShared(int fd) {
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FlockHold>(fd);
}

constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

}  // namespace

std::unique_ptr<FileHold> PosixDownloadFiles::createHeld(const std::string& path) {
    // Read-write for the engine, which writes it; never over a name that is taken.
    return lockShared(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644));
}

std::unique_ptr<FileHold> PosixDownloadFiles::hold(const std::string& path) {
    return lockShared(::open(path.c_str(), kOpenFlags));
}

bool PosixDownloadFiles::makeFolder(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PosixDownloadFiles::nameTaken(const std::string& path) const {
    struct stat info {};
    // A dangling link still takes the name; a folder that cannot be read says every name is taken.
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::vector<std::string> PosixDownloadFiles::namesInFolder(const std::string& folder) const {
    return directoryNames(folder);
}

bool PosixDownloadFiles::removeUnlessHeld(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), kOpenFlags));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    // Still the file that was checked: not renamed away and replaced meanwhile.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return false;
    return ::unlink(path.c_str()) == 0;
}

}  // namespace qb::posix
