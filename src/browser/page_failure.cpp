#include "browser/page_failure.h"

#include "platform/ascii.h"

namespace qb {

namespace {

// The offline page's frame: the same body, logo, heading and text styles.
constexpr std::string_view kPageStart = "<!doctype html><meta charset=\"utf-8\"><title>";
constexpr std::string_view kPageBody =
    "</title><body style=\"font-family:-apple-system,'Apple SD Gothic "
    "Neo',sans-serif;display:flex;align-items:center;justify-content:center;height:90vh;color:#17131F;"
    "text-align:center\">\n"
    "<div><div style=\"width:52px;height:52px;border-radius:15px;margin:0 auto 20px;background:#3182F6;"
    "color:#fff;font-size:23px;font-weight:900;line-height:52px\">퀼</div>\n"
    "<h2 style=\"margin:0 0 10px\">";
constexpr std::string_view kTextStart = "</h2><p style=\"color:#6B6480;margin:0 0 22px\">";
constexpr std::string_view kButtonStyle =
    "display:inline-block;background:#3182F6;color:#fff;border-radius:10px;padding:10px 22px;"
    "font-size:15px;font-weight:700;text-decoration:none";

std::string pageStart(std::string_view heading) {
    std::string html;
    html.append(kPageStart).append(heading).append(kPageBody).append(heading).append(kTextStart);
    return html;
}

bool isWebPage(const Url& url) {
    const std::string scheme = asciiLowercased(url.scheme());
    return scheme == "http" || scheme == "https";
}

}  // namespace

std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string insecureConnectionPageHTML(std::string_view host) {
    std::string html = pageStart(kInsecureConnectionHeading);
    if (host.empty()) {
        html += "이 사이트";
    } else {
        html.append("<strong style=\"color:#17131F\">").append(htmlEscaped(host)).append("</strong>");
    }
    html +=
        "의 보안 인증서를 확인할 수 없어 연결하지 않았습니다.<br>"
        "주소가 맞는지 확인하시고, 이 페이지 대신 다른 페이지로 이동해 주세요.</p></div>";
    return html;
}

std::optional<Url> crashReloadTarget(const std::optional<Url>& shown, const Url& start, bool isPopup) {
    if (shown && isWebPage(*shown)) return shown;
    if (isPopup) return std::nullopt;
    return start;
}

std::string crashPageHTML(const std::optional<Url>& reloadTarget) {
    std::string html = pageStart(kCrashHeading);
    html.append(kCrashText).append("</p>");
    if (reloadTarget) {
        html.append("\n<a href=\"")
            .append(htmlEscaped(reloadTarget->absoluteString()))
            .append("\" style=\"")
            .append(kButtonStyle)
            .append("\">")
            .append(kCrashReloadButton)
            .append("</a>");
    }
    html += "</div>";
    return html;
}

bool reloadsAfterCrash(const CrashFacts& facts) {
    if (facts.reloadedAfterCrashBefore || !facts.shownPageReloadable || !facts.lastUserActionTime) return false;
    const double since = facts.crashTime - *facts.lastUserActionTime;
    return since >= 0 && since <= kCrashReloadWindowSeconds;
}

}  // namespace qb
