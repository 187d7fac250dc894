#include "browser/service_config.h"

#include <variant>

#include "browser/builtin_pages.h"
#include "build_settings.h"
#include "platform/ascii.h"

namespace qb {

BuildSettings compiledBuildSettings() {
    return BuildSettings{build::kDefaultStartURL, build::kServiceHost,
                         std::span<const std::string_view>(build::kProviderHosts)};
}

StartupConfig computeStartupConfig(const std::optional<PlistValue>& startURLValue, const BuildSettings& settings) {
    std::optional<Url> start;
    if (const std::string* text = plistString(startURLValue)) start = Url::parse(*text);
    // Everything downstream needs a start URL that loads, so an unusable string
    // counts as no setting at all. The default is a build setting and always parses.
    if (!start) start = Url::parse(settings.defaultStartURL);

    StartupConfig config{*start, {}, {}, {}};
    // Hosts are compared lower-cased; an entry written with capitals would match nothing.
    config.kHost = asciiLowercased(start->host().value_or(std::string(settings.serviceHost)));
    config.kInApp.reserve(1 + settings.providerHosts.size());
    config.kInApp.push_back(config.kHost);
    for (std::string_view provider : settings.providerHosts) config.kInApp.emplace_back(provider);
    config.offlineHTML = offlinePageHTML(config.kStart.absoluteString());
    return config;
}

Url firstLoadURL(const std::map<std::string, std::string>& environment, const Url& kStart) {
    if (auto it = environment.find("QB_START"); it != environment.end()) {
        if (auto url = Url::parse(it->second)) return *url;
    }
    return kStart;
}

}  // namespace qb
