#include "posix/folder_swap.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/unique_fd.h"

namespace qb::posix {

namespace {

bool isRealFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The errors of a file system (or kernel) that does not know the flag, as
// opposed to one that refused this particular move.
bool flagUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// Never over an existing name; where the file system knows no RENAME_NOREPLACE,
// a plain rename, which cannot replace a folder that holds anything either.
bool moveNoReplace(RenameFunction rename, const std::string& from, const std::string& to) {
    if (rename(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (!flagUnsupported(errno)) return false;
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) return false;
    return rename(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
}

// So that the new names outlive a power loss.
void syncFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

FolderSwap swapFolders(const std::string& replacement, const std::string& current, RenameFunction rename) {
    if (!isRealFolder(replacement) || !isRealFolder(current)) return FolderSwap::unchanged;
    if (rename(AT_FDCWD, replacement.c_str(), AT_FDCWD, current.c_str(), RENAME_EXCHANGE) == 0) {
        syncFolderOf(current);
        return FolderSwap::exchanged;
    }
    if (!flagUnsupported(errno)) return FolderSwap::unchanged;

    const std::string aside = current + ".old";
    if (!moveNoReplace(rename, current, aside)) return FolderSwap::unchanged;
    if (!moveNoReplace(rename, replacement, current)) {
        return moveNoReplace(rename, aside, current) ? FolderSwap::unchanged : FolderSwap::halfway;
    }
    // The old folder where the replacement was, as after an exchange; left aside if that fails.
    moveNoReplace(rename, aside, replacement);
    syncFolderOf(current);
    return FolderSwap::renamed;
}

}  // namespace qb::posix
