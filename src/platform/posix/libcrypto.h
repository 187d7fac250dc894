#pragma once

#include <optional>
#include <string>

namespace qb::posix {

// SHA-256 of the whole regular file at the path as 64 lower-case hex digits;
// nothing when it is not a regular file, cannot be read, or libcrypto cannot
// be loaded. Safe from any thread.
std::optional<std::string> sha256HexOfFile(const std::string& path);

}  // namespace qb::posix
