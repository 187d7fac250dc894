/*
 * Answers environment and process-id queries afresh from the running process on each call, and
 * writes bytes straight to standard error without buffering them.
 */
#include <cerrno>

#include <unistd.h>

#include "platform/posix/posix_services.h"

extern char** environ;

namespace qb::posix {

std::map<std::string, std::string> SystemProcessInfo::environment() const {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // Splitting at the first equals sign gives A the value b=c for A=b=c.
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        // The first definition of a name is the one getenv sees.
        variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return variables;
}

int SystemProcessInfo::processIdentifier() const { return static_cast<int>(::getpid()); }

void FdStandardError::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // Any other error drops the rest silently; stopping on zero avoids an endless loop.
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace qb::posix
