/*
 * Loads the Info.plist beside the executable into a map of typed values when the bundle is
 * constructed; later lookups read only that map. The libplist tree lives just for the length of
 * the read, since every value is copied out of it. A file that is absent, empty or not a
 * dictionary at its root gives an empty map, so lookups simply find nothing.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <plist/plist.h>

#include "platform/posix/posix_services.h"

namespace qb::posix {

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistRoot = std::unique_ptr<void, PlistDeleter>;

// Memory that libplist hands out for the caller to free().
struct MallocDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

PlistValue valueOf(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // The pointer belongs to the node, so the text is copied, by length rather than up to a
        // NUL.
        return text ? std::string(text, length) : std::string();
    }
    case PLIST_UINT: {
        // This libplist keeps every integer as 64 bits; negative ones in two's complement.
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        // All 64 bits set, for example, comes back as -1.
        return static_cast<std::int64_t>(bits);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    default:
        // Arrays, dictionaries, dates and the like keep their key but not their content.
        return PlistOther{};
    }
}

std::string runningExecutable() {
    std::error_code error;
    // canonical resolves symbolic links, so a program started through a link finds the bundle next
    // to the real file.
    const auto executable = std::filesystem::canonical("/proc/self/exe", error);
    return error ? std::string() : executable.string();
}

}  // namespace

PlistBundle::PlistBundle()
    : PlistBundle(std::filesystem::path(runningExecutable()).parent_path().string(), runningExecutable()) {}

// info_ is read through path_, so path_ must be declared before it in the class: members are
// initialised in declaration order.
PlistBundle::PlistBundle(std::string bundlePath, std::string executablePath)
    : path_(std::move(bundlePath)),
      executable_(std::move(executablePath)),
      info_(readInfoDictionary(path_ + "/Info.plist")) {}

std::optional<PlistValue> PlistBundle::objectForInfoDictionaryKey(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, PlistValue> PlistBundle::readInfoDictionary(const std::string& plistPath) {
    std::ifstream in(plistPath, std::ios::binary);
    if (!in) return {};
    const std::string document{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The parser takes a 32-bit length; a larger size would be cut by the cast below.
    if (document.empty() || document.size() > std::numeric_limits<uint32_t>::max()) return {};

    plist_t parsed = nullptr;
    // The result code is not needed: on failure parsed stays null and the root check catches it.
    plist_from_memory(document.data(), static_cast<uint32_t>(document.size()), &parsed);
    PlistRoot root(parsed);
    if (!root || plist_get_node_type(parsed) != PLIST_DICT) return {};

    std::map<std::string, PlistValue> info;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(parsed, &iterator);
    std::unique_ptr<void, MallocDeleter> ownedIterator(iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(parsed, iterator, &key, &value);
        std::unique_ptr<char, MallocDeleter> ownedKey(key);
        // A null value marks the end of the dictionary. Values belong to the tree and are not
        // freed here, unlike the key, which is a copy.
        if (!value) break;
        if (key) info.emplace(key, valueOf(value));
    }
    return info;
}

}  // namespace qb::posix
