/*
 * Turns the feed's JSON text into an UpdateFeed and picks a target's asset from it.
 * decodeUpdateFeed scans the raw text for nesting depth, parses it without exceptions, then takes
 * each field through the small readers. One known field of the wrong type rejects the whole feed,
 * even in another platform's asset, while unknown keys are ignored.
 */
#include "update/update_feed.h"

#include <nlohmann/json.hpp>

namespace qb {

namespace {

using nlohmann::json;

// Each reader answers false when the document is unreadable; keys are exact
// and case-sensitive, and nothing is converted between JSON types.

bool readRequiredString(const json& object, const char* key, std::string& out) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool readOptionalString(const json& object, const char* key, std::optional<std::string>& out) {
    auto it = object.find(key);
    // A missing key and a null both count as absent and leave out untouched, so the caller's empty
    // optional stays empty.
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool readOptionalAsset(const json& object, const char* key, std::optional<Asset>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_object()) return false;
    Asset asset;
    if (!readRequiredString(*it, "url", asset.url)) return false;
    if (!readOptionalString(*it, "sha256", asset.sha256)) return false;
    if (!readOptionalString(*it, "signature", asset.signature)) return false;
    // out is set only after every field has been read, so a refused asset never leaves a
    // half-filled one behind.
    out = std::move(asset);
    return true;
}

// Whether arrays and objects nest no deeper than the bound, counting only
// brackets outside strings. Unbalanced text is left for the parser to refuse.
bool nestsWithin(std::string_view body, int bound) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : body) {
        if (inString) {
            // In the string "a\"[" the escaped quote does not end the string, so the bracket after
            // it is not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a bound of 2, "[[]]" passes and "[[[" is refused at its third bracket.
            if (++depth > bound) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::optional<UpdateFeed> decodeUpdateFeed(std::string_view body) {
    // This must come before the parse, so that the parser never meets text nested deeper than the
    // bound.
    if (!nestsWithin(body, kMaxFeedNesting)) return std::nullopt;
    const json document = json::parse(body.begin(), body.end(), /*cb=*/nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;  // also a parse error (discarded value)
    UpdateFeed feed;
    if (!readRequiredString(document, "version", feed.version)) return std::nullopt;
    if (!readOptionalString(document, "notes", feed.notes)) return std::nullopt;
    if (!readOptionalAsset(document, "mac", feed.mac)) return std::nullopt;
    if (!readOptionalAsset(document, "windows", feed.windows)) return std::nullopt;
    if (!readOptionalAsset(document, "linux", feed.linux)) return std::nullopt;
    return feed;
}

const std::optional<Asset>& targetAsset(const UpdateFeed& feed, const UpdateTarget& target) {
    if (target.assetKey == "mac") return feed.mac;
    if (target.assetKey == "windows") return feed.windows;
    if (target.assetKey == "linux") return feed.linux;
    // Static because a reference to it is returned and must outlive the call; the other results
    // refer into feed and last only as long as it does.
    static const std::optional<Asset> none;
    return none;
}

}  // namespace qb
