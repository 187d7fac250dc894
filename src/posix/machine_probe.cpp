#include "posix/machine_probe.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/directory_names.h"
#include "posix/unique_fd.h"

namespace qb::posix {

namespace {

// The engine starts the sandbox with this program, not one found on the path.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";

// The first line of a kernel setting; nothing when the file is absent. Plain reads: a
// first stream would set up its locale on the start-up path.
std::string firstLine(const char* path) {
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    char buffer[32];
    const ssize_t count = fd.valid() ? ::read(fd.get(), buffer, sizeof buffer) : -1;
    if (count <= 0) return {};
    const std::string text(buffer, static_cast<std::size_t>(count));
    return text.substr(0, text.find('\n'));
}

}  // namespace

SandboxProbe probeSandbox() {
    struct stat program {};
    const bool installed =
        ::stat(kBubblewrap, &program) == 0 && S_ISREG(program.st_mode) && ::access(kBubblewrap, X_OK) == 0;
    // A set-user-ID bubblewrap needs no user namespace of the user's.
    const bool setuid = installed && (program.st_mode & S_ISUID) != 0;
    const bool namespaces = firstLine("/proc/sys/user/max_user_namespaces") != "0" &&
                            (::geteuid() == 0 || firstLine("/proc/sys/kernel/unprivileged_userns_clone") != "0");
    return {.hasBubblewrap = installed, .userNamespacesAllowed = setuid || namespaces};
}

GraphicsProbe probeGraphics() {
    const std::vector<std::string> names = directoryNames("/dev/dri");
    return {.hasRenderNode = std::any_of(names.begin(), names.end(),
                                         [](const std::string& name) { return name.starts_with("renderD"); })};
}

}  // namespace qb::posix
