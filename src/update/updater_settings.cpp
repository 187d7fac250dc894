/*
 * Turns environment variables and bundle plist values into the updater's settings, and converts
 * the remembered manual update to and from its file text. The functions share no state and read
 * nothing themselves: callers pass in the environment map, plist values or text, and results
 * depend on those alone. Where a value is absent or unusable, they fall back to a default or
 * return nullopt.
 */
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
    // value() throws on an empty optional, so the default must be a URL that parses.
    return Url::parse(defaultFeedURL).value();
}

std::string resolveUpdatePublicKey(const std::optional<PlistValue>& infoKeyValue, std::string_view builtInKey) {
    if (const std::string* text = plistString(infoKeyValue); text && !text->empty()) return *text;
    return std::string(builtInKey);
}

std::optional<FailedUpdate> resolveFailedUpdate(const Environment& environment) {
    const auto reason = environment.find("QB_UPDATE_FAILED");
    if (reason == environment.end()) return std::nullopt;
    // The reason starts as unreadable, and a word that matches none of the tests below leaves it
    // so. The variable's presence alone makes a report, even with an empty value.
    FailedUpdate failed;
    // A word this build does not know is still a failure to report.
    if (reason->second == "mismatch") failed.reason = FailedUpdate::Reason::mismatch;
    if (reason->second == "swap") failed.reason = FailedUpdate::Reason::swap;
    if (reason->second == "nospace") failed.reason = FailedUpdate::Reason::noSpace;
    if (auto version = environment.find("QB_UPDATE_FAILED_VERSION"); version != environment.end()) {
        failed.version = version->second;
    }
    return failed;
}

std::optional<std::string> manualUpdateStatePath(const Environment& environment) {
    std::string state;
    // A relative or empty XDG_STATE_HOME is passed over for HOME: /home/a gives
    // /home/a/.local/state/quillbay/manual-update.
    if (auto it = environment.find("XDG_STATE_HOME"); it != environment.end() && it->second.starts_with('/')) {
        state = it->second;
    } else if (auto home = environment.find("HOME"); home != environment.end() && home->second.starts_with('/')) {
        state = home->second + "/.local/state";
    } else {
        return std::nullopt;
    }
    return state + "/quillbay/manual-update";
}

std::string formatManualUpdate(const ManualUpdate& update) { return update.version + "\n" + update.imagePath + "\n"; }

std::optional<ManualUpdate> parseManualUpdate(std::string_view text) {
    const std::size_t first = text.find('\n');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = text.find('\n', first + 1);
    // The second newline must be the last character. "1.2\n/tmp/a.img\n" has newlines at 3 and 14
    // and a size of 15, so it passes; a text cut short or with a third line is refused.
    if (second == std::string_view::npos || second + 1 != text.size()) return std::nullopt;
    ManualUpdate update{std::string(text.substr(0, first)), std::string(text.substr(first + 1, second - first - 1))};
    if (update.version.empty() || !update.imagePath.starts_with('/')) return std::nullopt;
    return update;
}

bool resolveAutoAccept(const Environment& environment) {
    auto it = environment.find("QB_UPDATE_AUTO");
    return it != environment.end() && it->second == "1";
}

std::string resolveCurrentVersion(const std::optional<PlistValue>& shortVersionValue) {
    // An empty string is returned as it is, and isNewer then compares it as all zeros.
    if (const std::string* text = plistString(shortVersionValue)) return *text;
    return "0";
}

}  // namespace qb
