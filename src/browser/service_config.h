#pragma once

// The start-up configuration: start URL, its host, the in-app host list and the
// offline page, computed once from the information property list's QBStartURL.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "platform/url.h"

namespace qb {

struct StartupConfig {
    Url kStart;
    std::string kHost;
    std::vector<std::string> kInApp;  // always 18 entries: kHost, then the providers
    std::string offlineHTML;          // browser/builtin_pages
};

// The build settings that the configuration is computed with.
struct BuildSettings {
    std::string_view defaultStartURL;
    std::string_view serviceHost;
    std::span<const std::string_view> providerHosts;  // 17 entries
};

// The settings compiled into this build.
BuildSettings compiledBuildSettings();

// `startURLValue` is the Info.plist value under QBStartURL, if any. A missing or
// non-string value, and a string that does not parse, select the default start URL.
StartupConfig computeStartupConfig(const std::optional<PlistValue>& startURLValue,
                                   const BuildSettings& settings = compiledBuildSettings());

// QB_START when it parses, else kStart. Only the first load looks at it.
Url firstLoadURL(const std::map<std::string, std::string>& environment, const Url& kStart);

}  // namespace qb
