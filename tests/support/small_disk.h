#pragma once

// A full disk for tests, without root: a small file system mounted in a user
// and mount namespace of a child process of the test's own.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qb::testing {

// Runs `body` in a forked child that sees a file system of `bytes` at
// `mountPoint` (an existing folder; the parent keeps seeing the folder as it
// was) and returns the child's exit status (`body`'s result). Nothing when this
// machine allows no such namespace. Whatever the parent must see is written
// outside the mount point; the child ends with _exit, so the test's
// assertions belong in the parent.
inline std::optional<int> onSmallDisk(const std::filesystem::path& mountPoint, std::size_t bytes,
                                      const std::function<int()>& body) {
    constexpr int kUnavailable = 77;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        auto writeAt = [](const char* path, const std::string& text) {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) ::close(fd);
            return ok;
        };
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kUnavailable);
        writeAt("/proc/self/setgroups", "deny");
        const std::string size = "size=" + std::to_string(bytes);
        if (!writeAt("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeAt("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("qb-small-disk", mountPoint.c_str(), "tmpfs", 0, size.c_str()) != 0) {
            ::_exit(kUnavailable);
        }
        const int status = body();
        ::_exit(status == kUnavailable ? 1 : status);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == kUnavailable) return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace qb::testing
