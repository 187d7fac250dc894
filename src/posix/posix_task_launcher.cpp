#include <spawn.h>
#include <unistd.h>
#include <csignal>

#include "posix/posix_services.h"
#include "posix/spawn_attributes.h"

extern char** environ;

namespace qb::posix {

bool PosixTaskLauncher::launch(const std::string& executable, const std::vector<std::string>& arguments) {
    // Some C libraries report a failed exec only inside the child; ask first.
    if (::access(executable.c_str(), X_OK) != 0) return false;

    SpawnAttributes attributes;
    if (!attributes.ok()) return false;
    // A session of its own, so the child outlives the application; it starts
    // with no signal blocked, whatever this thread blocks.
    sigset_t none;
    sigemptyset(&none);
    if (posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK) != 0 ||
        posix_spawnattr_setsigmask(attributes.get(), &none) != 0) {
        return false;
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    return posix_spawn(&child, executable.c_str(), nullptr, attributes.get(), argv.data(), environ) == 0;
}

}  // namespace qb::posix
