#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"
#include "platform/url.h"

namespace qb {

inline constexpr double kFirstCheckDelay = 3.0;    // seconds after start()
inline constexpr double kCheckInterval = 21600.0;  // 6 hours

using Environment = std::map<std::string, std::string>;

// QB_UPDATE_FEED when it parses, else a string QBUpdateFeed that parses, else the default.
Url resolveFeedURL(const Environment& environment, const std::optional<PlistValue>& infoFeedValue,
                   std::string_view defaultFeedURL);
// True only for QB_UPDATE_AUTO exactly "1".
bool resolveAutoAccept(const Environment& environment);
// CFBundleShortVersionString when it is a string, else "0".
std::string resolveCurrentVersion(const std::optional<PlistValue>& shortVersionValue);

// A non-empty string QBUpdatePublicKey, else the key built in. Whoever can
// change Info.plist can change the program beside it, so this trusts no one new.
std::string resolveUpdatePublicKey(const std::optional<PlistValue>& infoKeyValue, std::string_view builtInKey);

// An update that the installer script could not complete, as it tells the
// app it relaunches (QB_UPDATE_FAILED, QB_UPDATE_FAILED_VERSION).
struct FailedUpdate {
    enum class Reason { unreadable, mismatch, swap, noSpace };
    Reason reason = Reason::unreadable;
    std::string version;
};
std::optional<FailedUpdate> resolveFailedUpdate(const Environment& environment);

// The release last handed to the user on the manual route, remembered across
// launches so that automatic checks neither offer nor download it again.
struct ManualUpdate {
    std::string version;
    std::string imagePath;
    bool operator==(const ManualUpdate&) const = default;
};
// $XDG_STATE_HOME/quillbay/manual-update ($HOME/.local/state when unset or
// relative); nothing without a usable home.
std::optional<std::string> manualUpdateStatePath(const Environment& environment);
// Two lines: the version, then the image's path.
std::string formatManualUpdate(const ManualUpdate& update);
std::optional<ManualUpdate> parseManualUpdate(std::string_view text);

}  // namespace qb
