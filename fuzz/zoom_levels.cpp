// The kept zoom levels' file and the origin bar: whatever the file holds,
// reading it gives canonical hosts and levels in range only, and writing and
// reading again changes nothing; whatever the address, the bar names every
// web host but the service's own, with its lock for https only.

#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "browser/origin_bar.h"
#include "browser/site_policy.h"
#include "browser/zoom_levels.h"
#include "fuzz/fuzz_check.h"
#include "platform/ascii.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string address = input.ConsumeRandomLengthString(256);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const qb::ZoomLevels levels = qb::parseZoomLevels(text);
    for (const auto& [host, level] : levels) {
        QB_FUZZ_CHECK(qb::zoomHost(qb::Url::parse("https://" + host + "/")) == host);
        QB_FUZZ_CHECK(qb::isKeptZoomLevel(level) && !qb::isResetZoomLevel(level));
    }
    QB_FUZZ_CHECK(qb::parseZoomLevels(qb::formatZoomLevels(levels)) == levels);

    const std::optional<qb::Url> url = qb::Url::parse(address);
    const std::optional<qb::OriginBarContent> bar = qb::originBarContent(url, "quillbay.kr");
    const std::string scheme = url ? qb::asciiLowercased(url->scheme()) : "";
    const bool web = scheme == "http" || scheme == "https";
    const bool hasHost = url && url->host() && !url->host()->empty();
    QB_FUZZ_CHECK(bar.has_value() == (web && hasHost && !qb::isOwnSite(*url, {"quillbay.kr"})));
    if (bar) {
        QB_FUZZ_CHECK(!bar->host.empty() && bar->secure == (scheme == "https"));
        QB_FUZZ_CHECK(bar->warning.empty() == bar->secure);
    }
    return 0;
}
