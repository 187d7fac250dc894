// The feed decoder on any bytes; a decoded feed survives a round trip through JSON.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.h"
#include "update/update_feed.h"

namespace {

// Writes each feed that decodes back out as JSON, with assetJSON building the platform objects,
// and expects a second decoding to equal the first. Input the decoder rejects passes.
nlohmann::json assetJSON(const qb::Asset& asset) {
    nlohmann::json object{{"url", asset.url}};
    if (asset.sha256) object["sha256"] = *asset.sha256;
    return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::optional<qb::UpdateFeed> feed = qb::decodeUpdateFeed(body);
    if (!feed) return 0;

    nlohmann::json document{{"version", feed->version}};
    if (feed->notes) document["notes"] = *feed->notes;
    if (feed->mac) document["mac"] = assetJSON(*feed->mac);
    if (feed->windows) document["windows"] = assetJSON(*feed->windows);
    if (feed->linux) document["linux"] = assetJSON(*feed->linux);
    // dump() throws on invalid UTF-8, so a decoded string holding any also stops the run here.
    QB_FUZZ_CHECK(qb::decodeUpdateFeed(document.dump()) == feed);
    return 0;
}
