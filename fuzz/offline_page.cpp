// The offline page around any start address, and around every address the
// start-up configuration can produce from an Info.plist string.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/startup_config.h"
#include "fuzz/fuzz_check.h"

namespace {

void checkPage(const std::string& page, std::string_view start) {
    static const std::string kEmpty = qb::offlinePageHTML("");
    constexpr std::size_t kPrefix = 578;
    QB_FUZZ_CHECK(page.size() == kEmpty.size() + start.size());
    QB_FUZZ_CHECK(page.compare(0, kPrefix, kEmpty, 0, kPrefix) == 0);
    QB_FUZZ_CHECK(page.compare(kPrefix, start.size(), start) == 0);
    QB_FUZZ_CHECK(page.compare(kPrefix + start.size(), std::string::npos, kEmpty, kPrefix) == 0);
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
