#include <filesystem>
#include <fstream>

#include "posix/plist_reader.h"
#include "posix/posix_services.h"

namespace qb::posix {

namespace {

// An Info.plist holds a handful of short strings; anything this large is not one.
constexpr std::size_t kMaxDocumentSize = 16 * 1024 * 1024;

std::string runningExecutable() {
    std::error_code error;
    const auto executable = std::filesystem::canonical("/proc/self/exe", error);
    return error ? std::string() : executable.string();
}

// The file's bytes; nothing when it cannot be opened. A file larger than any
// property list is cut short, which the reader then refuses.
std::optional<std::string> readDocument(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string document;
    char chunk[16384];
    while (document.size() <= kMaxDocumentSize && in.read(chunk, sizeof chunk).gcount() > 0) {
        document.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    return document;
}

std::optional<std::map<std::string, PlistValue>> parseDocument(const std::string& document) {
    if (document.size() > kMaxDocumentSize) return std::nullopt;
    return parseInfoDictionary(document);
}

}  // namespace

PlistBundle::PlistBundle()
    : PlistBundle(std::filesystem::path(runningExecutable()).parent_path().string(), runningExecutable()) {}

PlistBundle::PlistBundle(std::string bundlePath, std::string executablePath)
    : path_(std::move(bundlePath)), executable_(std::move(executablePath)) {
    const std::string plistPath = path_ + "/Info.plist";
    const std::optional<std::string> document = readDocument(plistPath);
    if (!document) return;
    if (auto info = parseDocument(*document)) {
        info_ = std::move(*info);
        return;
    }
    // A damaged file must not stop the app; it runs on the build's defaults.
    FdStandardError().write("quillbay: " + plistPath + " is not a readable property list; using the defaults\n");
}

std::optional<PlistValue> PlistBundle::objectForInfoDictionaryKey(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, PlistValue> PlistBundle::readInfoDictionary(const std::string& plistPath) {
    const std::optional<std::string> document = readDocument(plistPath);
    if (!document) return {};
    return parseDocument(*document).value_or(std::map<std::string, PlistValue>{});
}

}  // namespace qb::posix
