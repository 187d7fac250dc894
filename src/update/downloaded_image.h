#pragma once

// The downloaded image's file name and the rule that accepts its digest.

#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace qb {

// Images come only over http or https; the same holds for any URL of the
// feed that is handed to the desktop.
bool isDownloadableURL(const Url& url);

// A fresh random UUID, 36 upper-case characters.
std::string newUUIDString();

// "Quillbay-<version>-<uuid><extension>", with the version neutralised so
// that the name is one plain path component.
std::string downloadedFileName(std::string_view version, std::string_view uuid, std::string_view extension);

// The feed's digest lower-cased; nothing when absent or empty.
std::optional<std::string> expectedDigest(const std::optional<std::string>& sha256);

// Exact equality with the lower-cased expected digest; no trimming.
bool digestMatches(const std::optional<std::string>& sha256, std::string_view actualHex);

}  // namespace qb
