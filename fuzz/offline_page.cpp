// The offline page around any start address, and around every address the
// start-up configuration can produce from an Info.plist string.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "browser/builtin_pages.h"
#include "browser/service_config.h"
#include "fuzz/fuzz_check.h"

namespace {

// The escapes the page uses for the start address, undone; nothing for a
// backslash or ampersand that starts no escape.
std::optional<std::string> unescaped(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEscapes[] = {{"\\\\", '\\'}, {"\\x27", '\''}, {"\\n", '\n'},
                                                                     {"\\r", '\r'},  {"&quot;", '"'}, {"&amp;", '&'}};
    std::string out;
    while (!text.empty()) {
        if (text.front() != '\\' && text.front() != '&') {
            out += text.front();
            text.remove_prefix(1);
            continue;
        }
        bool known = false;
        for (const auto& [escape, plain] : kEscapes) {
            if (text.starts_with(escape)) {
                out += plain;
                text.remove_prefix(escape.size());
                known = true;
                break;
            }
        }
        if (!known) return std::nullopt;
    }
    return out;
}

void checkPage(const std::string& page, std::string_view start) {
    static const std::string kEmpty = qb::offlinePageHTML("");
    constexpr std::size_t kPrefix = 578;
    const std::size_t suffix = kEmpty.size() - kPrefix;
    QB_FUZZ_CHECK(page.size() >= kEmpty.size());
    QB_FUZZ_CHECK(page.compare(0, kPrefix, kEmpty, 0, kPrefix) == 0);
    QB_FUZZ_CHECK(page.compare(page.size() - suffix, suffix, kEmpty, kPrefix) == 0);
    const std::string_view inserted(page.data() + kPrefix, page.size() - kEmpty.size());
    // Nothing inserted can end the script string or the attribute, or start a line.
    QB_FUZZ_CHECK(inserted.find_first_of("'\"\n\r") == std::string_view::npos);
    QB_FUZZ_CHECK(unescaped(inserted) == std::string(start));
    // An address without those characters is inserted as it is.
    if (start.find_first_of("\\'\"&\n\r") == std::string_view::npos) QB_FUZZ_CHECK(inserted == start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkPage(qb::offlinePageHTML(text), text);

    const qb::StartupConfig config = qb::computeStartupConfig(qb::PlistValue{text});
    checkPage(config.offlineHTML, config.kStart.absoluteString());
    QB_FUZZ_CHECK(config.kInApp.size() == 18 && config.kInApp.front() == config.kHost && !config.kHost.empty());
    // A start address with a line break would let the page's markup be rewritten.
    QB_FUZZ_CHECK(std::count(config.offlineHTML.begin(), config.offlineHTML.end(), '\n') == 3);
    return 0;
}
