/*
 * Exposes the process's environment, its ID and its standard error stream through the service
 * interfaces.
 */
#include <cerrno>

#include <unistd.h>

#include "posix/posix_services.h"
#include "posix/unique_fd.h"

extern char** environ;

namespace qb::posix {

std::map<std::string, std::string> SystemProcessInfo::environment() const {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // Splits at the first sign only: "A=b=c" gives the name "A" and the value "b=c".
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        // The first definition of a name is the one getenv sees.
        variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return variables;
}

int SystemProcessInfo::processIdentifier() const { return static_cast<int>(::getpid()); }

// The result is dropped, so a failed write goes unreported.
void FdStandardError::write(std::string_view bytes) { writeAll(STDERR_FILENO, bytes); }

}  // namespace qb::posix
