#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb {

inline constexpr std::string_view kBadURLMessage = "업데이트 주소가 잘못되었습니다.";
inline constexpr std::string_view kDownloadFailedMessage = "파일을 받지 못했습니다. 인터넷 연결을 확인해 주세요.";
inline constexpr std::string_view kUnreadableMessage = "받은 파일을 열 수 없습니다.";
inline constexpr std::string_view kDigestMismatchMessage = "받은 파일이 손상되었습니다(확인값 불일치).";

// "퀼베이 <version> 받는 중…"
std::string progressText(std::string_view version);

// A fresh random UUID, 36 upper-case characters.
std::string newUUIDString();

// The image's extension in this build: ".dmg" on macOS, ".tar.gz" here.
std::string_view imageExtension();

// "Quillbay-<version>-<uuid><extension>", with the version neutralised so
// that the name is one plain path component.
std::string downloadedFileName(std::string_view version, std::string_view uuid,
                               std::string_view extension = imageExtension());

// SHA-256 of the whole file as 64 lower-case hex digits; nothing when it cannot be read.
std::optional<std::string> sha256HexOfFile(const std::string& path);

// The feed's digest lower-cased; nothing when absent or empty.
std::optional<std::string> expectedDigest(const std::optional<std::string>& sha256);

// Exact equality with the lower-cased expected digest; no trimming.
bool digestMatches(const std::optional<std::string>& sha256, std::string_view actualHex);

}  // namespace qb
