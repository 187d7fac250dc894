#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"
#include "platform/url.h"

namespace qb {

inline constexpr double kFirstCheckDelay = 3.0;      // seconds after start()
inline constexpr double kCheckInterval = 21600.0;  // 6 hours

using Environment = std::map<std::string, std::string>;

// QB_UPDATE_FEED when it parses, else a string QBUpdateFeed that parses, else the default.
Url resolveFeedURL(const Environment& environment, const std::optional<PlistValue>& infoFeedValue,
                   std::string_view defaultFeedURL);
// True only for QB_UPDATE_AUTO exactly "1".
bool resolveAutoAccept(const Environment& environment);
// CFBundleShortVersionString when it is a string, else "0".
std::string resolveCurrentVersion(const std::optional<PlistValue>& shortVersionValue);

}  // namespace qb
