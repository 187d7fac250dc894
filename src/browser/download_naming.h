#pragma once

// Where a download is saved and under which name. Pure.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

// The name of a download whose server suggests none that survives cleaning.
inline constexpr std::string_view kDefaultDownloadName = "내려받은 파일";
// Leaves room under the file system's 255 bytes for " (N)" and the temporary name's additions.
inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// The server's suggested name made safe to create in the download folder: one
// path component (what follows the last '/' or '\'), control characters,
// text-direction overrides and bytes that are not UTF-8 replaced by '_', no
// leading dot or space, at most kMaxDownloadNameBytes bytes cut at a character
// boundary with the extension kept; the default name when nothing is left.
std::string safeDownloadName(std::string_view suggested);

// The name split before its extension: "a.pdf" -> {"a", ".pdf"}, "a.tar.gz" ->
// {"a", ".tar.gz"}; a name whose last dot is its first byte, or is followed by
// a space or more than 16 bytes, has none.
struct SplitName {
    std::string stem;
    std::string extension;
    bool operator==(const SplitName&) const = default;
};
SplitName splitDownloadName(std::string_view name);

// `name` when `exists` says it is free, else the first free of "stem (1).ext",
// "stem (2).ext", ...; none when the first 9999 are all taken.
std::optional<std::string> uniqueDownloadName(std::string_view name,
                                              const std::function<bool(const std::string&)>& exists);

// The user's download folder: the XDG download directory when it is set to an
// absolute path other than the home folder (which the XDG user directories use
// to mean "none"), else HOME/Downloads; none without either.
std::optional<std::string> downloadFolder(const std::optional<std::string>& xdgDownloadDir, std::string_view home);

// The hidden name a download is written under, in the same folder, until it
// is complete: ".NAME.TOKEN.part", TOKEN being kTemporaryTokenLength letters
// and digits. The engine streams into the same name with kEngineStreamSuffix
// added and moves that over it at the end.
inline constexpr std::size_t kTemporaryTokenLength = 6;
inline constexpr std::string_view kEngineStreamSuffix = ".wkdownload";
std::string temporaryDownloadName(std::string_view name, std::string_view token);

// Whether a name in the download folder is one of the app's temporary files:
// a temporary name as above, or the engine's stream beside it; never anything
// else. `owner` gets the temporary name the file belongs to (itself, or the
// name the stream is moved over).
bool isTemporaryDownloadName(std::string_view fileName, std::string* owner = nullptr);

}  // namespace qb
