#include "update/updater_settings.h"

#include <variant>

namespace qb {

Url resolveFeedURL(const Environment& environment, const std::optional<PlistValue>& infoFeedValue,
                   std::string_view defaultFeedURL) {
    if (auto it = environment.find("QB_UPDATE_FEED"); it != environment.end()) {
        if (auto url = Url::parse(it->second)) return *url;
    }
    if (const std::string* text = plistString(infoFeedValue)) {
        // A setting that names no URL cannot be fetched; the service's feed can.
        if (auto url = Url::parse(*text)) return *url;
    }
    return Url::parse(defaultFeedURL).value();
}

bool resolveAutoAccept(const Environment& environment) {
    auto it = environment.find("QB_UPDATE_AUTO");
    return it != environment.end() && it->second == "1";
}

std::string resolveCurrentVersion(const std::optional<PlistValue>& shortVersionValue) {
    if (const std::string* text = plistString(shortVersionValue)) return *text;
    return "0";
}

}  // namespace qb
