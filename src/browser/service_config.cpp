#include "browser/service_config.h"

#include "platform/ascii.h"

#include <variant>

#include "build_settings.h"

namespace qb {

namespace {

// Line 1 to 3 and the start of line 4, up to where the start URL goes.
constexpr std::string_view kOfflinePrefix =
    "<!doctype html><meta charset=\"utf-8\"><body style=\"font-family:-apple-system,'Apple SD Gothic "
    "Neo',sans-serif;display:flex;align-items:center;justify-content:center;height:90vh;color:#17131F;"
    "text-align:center\">\n"
    "<div><div style=\"width:52px;height:52px;border-radius:15px;margin:0 auto 20px;background:#3182F6;"
    "color:#fff;font-size:23px;font-weight:900;line-height:52px\">퀼</div>\n"
    "<h2 style=\"margin:0 0 10px\">인터넷에 연결할 수 없습니다</h2><p style=\"color:#6B6480;margin:0 0 22px\">"
    "연결을 확인한 뒤 다시 시도해 주세요.</p>\n"
    "<button onclick=\"location.href='";

constexpr std::string_view kOfflineSuffix =
    "'\" style=\"background:#3182F6;color:#fff;border:0;border-radius:10px;padding:10px 22px;"
    "font-size:15px;font-weight:700;cursor:pointer\">다시 시도</button></div>";

static_assert(kOfflinePrefix.size() == 578);
static_assert(kOfflineSuffix.size() == 161);

}  // namespace

BuildSettings compiledBuildSettings() {
    return BuildSettings{build::kDefaultStartURL, build::kServiceHost,
                         std::span<const std::string_view>(build::kProviderHosts)};
}

namespace {

// The URL sits in a single-quoted script string inside a double-quoted
// attribute: backslash-escape what would end or bend the string, then
// entity-encode what the attribute would decode or end at.
std::string escapedForScriptInAttribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\x27"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string offlinePageHTML(std::string_view startAbsoluteString) {
    const std::string inserted = escapedForScriptInAttribute(startAbsoluteString);
    std::string html;
    html.reserve(kOfflinePrefix.size() + inserted.size() + kOfflineSuffix.size());
    html.append(kOfflinePrefix).append(inserted).append(kOfflineSuffix);
    return html;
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
