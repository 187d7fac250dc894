/*
 * Carries out file operations through system calls, reporting their failures as false or an empty
 * optional. Descriptors sit in UniqueFd, so an early return closes them, and the writing paths
 * check close() as well as writeAll. The two operations that build a new file before giving up an
 * old one, the cross-device move and the atomic write, unlink the partial file on failure. Hashing
 * and signature checks are passed on to free functions.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/libcrypto.h"
#include "posix/posix_services.h"
#include "posix/unique_fd.h"

namespace qb::posix {

namespace {

// A regular file copied to a destination that must not exist yet; the
// source goes only once the copy is complete.
bool copyThenRemove(const std::string& from, const std::string& to) {
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) return false;
    struct stat info {};
    if (fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // O_EXCL makes a taken name fail here, so the unlink below is reached only after this call
    // created the file. The umask still applies to the copied mode: 0666 under 022 becomes 0644.
    UniqueFd destination(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777));
    if (!destination.valid()) return false;

    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // An error and end of file both end the loop; only the error clears ok, so a truncated
        // copy never costs the source.
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!writeAll(destination.get(), {buffer.data(), static_cast<size_t>(n)})) {
            ok = false;
            break;
        }
    }
    // close() stands first so that it runs even when ok is already false.
    ok = destination.close() && ok;
    if (!ok) {
        ::unlink(to.c_str());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace

std::string temporaryDirectoryPath() {
    const char* value = std::getenv("TMPDIR");
    std::string directory = value && *value ? value : "/tmp";
    // Paths under it travel as script arguments and file URLs: a relative one,
    // or one with a line break, could not be handed on safely.
    if (directory.front() != '/' || directory.find_first_of("\n\r") != std::string::npos) directory = "/tmp";
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return directory;
}

std::string PosixFileManager::temporaryDirectory() const { return temporaryDirectoryPath(); }

// access() judges by the real user and group IDs, not the effective ones.
bool PosixFileManager::isWritableFileAtPath(const std::string& path) const { return ::access(path.c_str(), W_OK) == 0; }

bool PosixFileManager::removeItemAtPath(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// stat follows links, so a dangling link counts as missing.
bool PosixFileManager::fileExistsAtPath(const std::string& path) const {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::optional<std::string> PosixFileManager::contentsAtPath(const std::string& path) const {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the fstat check then
    // refuses anything but a regular file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string contents;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // An empty file yields an empty string, distinct from the nullopt of a failed read.
        if (n == 0) return contents;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
}

bool PosixFileManager::createDirectoryAtPath(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PosixFileManager::canReplaceItemAtPath(const std::string& path) const {
    const std::filesystem::path item(path);
    const std::string folder = item.parent_path().empty() ? "." : item.parent_path().string();
    struct stat folderInfo {};
    struct stat itemInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) return false;
    if (folderInfo.st_uid != ::geteuid()) return false;
    // Mode 01777 fails here; 0755 and 0775 pass, as the group bit is not tested.
    if ((folderInfo.st_mode & (S_IWOTH | S_ISVTX)) != 0) return false;
    // lstat, so a link to a directory is refused.
    if (::lstat(path.c_str(), &itemInfo) != 0 || !S_ISDIR(itemInfo.st_mode)) return false;
    // Rights alone do not tell (read-only mounts, access lists): make and
    // remove an entry beside the item, as the swap will.
    std::string probe = path + ".probe-XXXXXX";
    // mkdtemp fills in the X's in place, so rmdir gets the name actually created.
    if (!::mkdtemp(probe.data())) return false;
    return ::rmdir(probe.c_str()) == 0;
}

bool PosixFileManager::moveItem(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        // The link's error replaces the rename's: ENOSYS followed by EXDEV still reaches the copy,
        // while EEXIST returns false.
        error = errno;
    }
    return error == EXDEV && copyThenRemove(from, to);
}

bool PosixFileManager::writeFileAtomically(const std::string& path, std::string_view bytes) {
    const auto slash = path.rfind('/');
    // "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return false;
    // The same directory keeps the rename within one file system; "/a/b" becomes "/a/.b.XXXXXX".
    std::string temporary = directory + (directory.back() == '/' ? "." : "/.") + name + ".XXXXXX";

    UniqueFd file(mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) return false;
    // mkostemp creates the file with 0600, and fchmod is not subject to the umask. The fsync must
    // precede the rename, or a crash could leave the target name on incomplete data.
    bool ok = writeAll(file.get(), bytes) && fchmod(file.get(), 0644) == 0 && fsync(file.get()) == 0;
    ok = file.close() && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

// Truncates in place, so a failed write leaves the target partial; 0644 applies only to a new
// file.
bool PosixFileManager::writeFile(const std::string& path, std::string_view bytes) {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.valid()) return false;
    const bool ok = writeAll(file.get(), bytes);
    return file.close() && ok;
}

std::optional<std::string> PosixFileManager::sha256HexOfFile(const std::string& path) const {
    // The qualifier is needed: the bare name would find this member and recurse.
    return posix::sha256HexOfFile(path);
}

bool PosixFileManager::hasValidSignature(const std::string& path, std::string_view publicKey,
                                         std::string_view signature) const {
    return posix::hasValidEd25519Signature(path, publicKey, signature);
}

}  // namespace qb::posix
