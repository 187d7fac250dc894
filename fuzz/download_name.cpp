// A download's file name from the server's suggestion: one harmless, bounded
// path component that cleaning leaves as it is, and its numbered forms too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/download_naming.h"
#include "fuzz/fuzz_check.h"

namespace {

void checkHarmless(const std::string& name, std::size_t bound) {
    QB_FUZZ_CHECK(!name.empty() && name.size() <= bound);
    QB_FUZZ_CHECK(name.front() != '.' && name.front() != ' ' && name.back() != ' ');
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        QB_FUZZ_CHECK(c != '/' && c != '\\' && byte >= 0x20 && byte != 0x7F);
    }
    // Cleaning again changes nothing: every byte left is part of a character kept.
    if (name.size() <= qb::kMaxDownloadNameBytes) QB_FUZZ_CHECK(qb::safeDownloadName(name) == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view suggested(reinterpret_cast<const char*>(data), size);
    const std::string name = qb::safeDownloadName(suggested);
    checkHarmless(name, qb::kMaxDownloadNameBytes);
    const auto next = qb::uniqueDownloadName(name, [&](const std::string& candidate) { return candidate == name; });
    QB_FUZZ_CHECK(next && *next != name);
    checkHarmless(*next, qb::kMaxDownloadNameBytes + 7);
    QB_FUZZ_CHECK(qb::splitDownloadName(*next).extension == qb::splitDownloadName(name).extension);
    return 0;
}
