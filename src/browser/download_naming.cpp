#include "browser/download_naming.h"

#include <cstdint>

namespace qb {

namespace {

constexpr std::size_t kMaxExtensionBytes = 16;
constexpr int kMaxUniqueNumber = 9999;

// The length of the well-formed UTF-8 character at `at`, or 0 when the bytes there are not one.
std::size_t utf8Length(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

// Characters a file name must not carry: controls, and the marks that reorder
// text, with which a name can show an extension it does not have.
bool isReplaced(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// The longest prefix of `text` of at most `bytes` bytes that ends between characters.
std::string_view cutAtCharacter(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::string safeDownloadName(std::string_view suggested) {
    if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);

    std::string clean;
    for (std::size_t at = 0; at < suggested.size();) {
        char32_t code = 0;
        const std::size_t length = utf8Length(suggested, at, code);
        if (length == 0 || isReplaced(code)) {
            clean += '_';
            at += length == 0 ? 1 : length;
        } else {
            clean.append(suggested.substr(at, length));
            at += length;
        }
    }

    // A leading dot hides the file; spaces at either end are lost on the way back.
    const std::size_t first = clean.find_first_not_of(". ");
    if (first == std::string::npos) return std::string(kDefaultDownloadName);
    clean.erase(0, first);
    clean.erase(clean.find_last_not_of(' ') + 1);

    if (clean.size() > kMaxDownloadNameBytes) {
        SplitName split = splitDownloadName(clean);
        std::string stem(cutAtCharacter(split.stem, kMaxDownloadNameBytes - split.extension.size()));
        // The cut may end on a space, which the trimming above removes from a whole name.
        stem.erase(stem.find_last_not_of(' ') + 1);
        clean = stem + split.extension;
    }
    return clean;
}

SplitName splitDownloadName(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
    std::string_view extension = name.substr(dot);
    if (extension.size() > kMaxExtensionBytes + 1 || extension.find(' ') != std::string_view::npos)
        return {std::string(name), {}};
    std::string_view stem = name.substr(0, dot);
    // An archive's two extensions stay together.
    if (stem.size() > 4 && stem.ends_with(".tar")) {
        stem.remove_suffix(4);
        extension = name.substr(stem.size());
    }
    return {std::string(stem), std::string(extension)};
}

std::optional<std::string> uniqueDownloadName(std::string_view name,
                                              const std::function<bool(const std::string&)>& exists) {
    std::string candidate(name);
    if (!exists(candidate)) return candidate;
    const SplitName split = splitDownloadName(name);
    for (int number = 1; number <= kMaxUniqueNumber; ++number) {
        candidate = split.stem + " (" + std::to_string(number) + ")" + split.extension;
        if (!exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> downloadFolder(const std::optional<std::string>& xdgDownloadDir, std::string_view home) {
    const auto trimmed = [](std::string_view path) {
        while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
        return std::string(path);
    };
    const std::string homeFolder = trimmed(home);
    if (xdgDownloadDir && xdgDownloadDir->starts_with('/')) {
        std::string folder = trimmed(*xdgDownloadDir);
        if (folder != homeFolder) return folder;
    }
    if (!homeFolder.starts_with('/')) return std::nullopt;
    return (homeFolder == "/" ? std::string() : homeFolder) + "/Downloads";
}

std::string temporaryDownloadName(std::string_view name, std::string_view token) {
    return "." + std::string(name) + "." + std::string(token) + ".part";
}

bool isTemporaryDownloadName(std::string_view fileName, std::string* owner) {
    std::string_view name = fileName;
    if (name.ends_with(kEngineStreamSuffix)) name.remove_suffix(kEngineStreamSuffix.size());
    constexpr std::string_view kSuffix = ".part";
    if (!name.starts_with('.') || !name.ends_with(kSuffix)) return false;
    name.remove_suffix(kSuffix.size());
    if (name.size() < kTemporaryTokenLength + 1) return false;
    const std::string_view token = name.substr(name.size() - kTemporaryTokenLength);
    for (char c : token) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    name.remove_suffix(kTemporaryTokenLength);
    // What is left is "." NAME ".", NAME a safe name: not empty, no leading dot or space.
    if (name.size() < 3 || !name.ends_with('.') || name[1] == '.' || name[1] == ' ') return false;
    if (owner) {
        *owner = std::string(fileName);
        if (fileName.ends_with(kEngineStreamSuffix)) owner->resize(fileName.size() - kEngineStreamSuffix.size());
    }
    return true;
}

}  // namespace qb
