#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb::posix {

// SHA-256 of the whole regular file at the path as 64 lower-case hex digits;
// nothing when it is not a regular file, cannot be read, or libcrypto cannot
// be loaded. Safe from any thread.
std::optional<std::string> sha256HexOfFile(const std::string& path);

// Whether `signature` (64 bytes) is a valid Ed25519 signature of the whole
// regular file at the path under `publicKey` (32 raw bytes). The file is
// mapped, not read into a buffer. Safe from any thread.
bool hasValidEd25519Signature(const std::string& path, std::string_view publicKey, std::string_view signature);

}  // namespace qb::posix
