/*
 * Builds three HTML pages as strings, with all styling in inline style attributes. Literal
 * fragments are joined at compile time into constants, and the functions at the end append
 * run-time text between them: a start URL, a host or a reload address. Each of these passes
 * through an escaper that matches where it lands, script inside an attribute or plain HTML. The
 * insecure-connection and crash pages start from one helper, which leaves a paragraph and a div
 * open for them to close, while the offline page is a fixed prefix and suffix around its URL. No
 * state is kept between calls.
 */
#include "browser/builtin_pages.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace qb {

namespace {

// Pieces joined at compile time, so that the offline page's fixed parts keep
// their sizes under a static check.
template <const std::string_view&... Parts>
struct Joined {
    // A static member, because the view below points into it and needs storage that lasts. The
    // added 0 lets an empty pack give a size of zero.
    static constexpr auto chars = [] {
        std::array<char, (Parts.size() + ... + 0)> out{};
        // The comma fold runs left to right, so the offset has moved past one part before the next
        // is copied: parts of 5 and 3 bytes land at 0 and 5.
        std::size_t at = 0;
        ((std::copy(Parts.begin(), Parts.end(), out.begin() + at), at += Parts.size()), ...);
        return out;
    }();
    // The array has no terminating zero, so the view's size alone marks the end.
    static constexpr std::string_view value{chars.data(), chars.size()};
};

// Arguments bind by reference and need static storage, so each literal piece below has a name of
// its own.
template <const std::string_view&... Parts>
inline constexpr std::string_view kJoined = Joined<Parts...>::value;

// --- the style sheet ---------------------------------------------------------

constexpr std::string_view kBlue = "#3182F6";
constexpr std::string_view kInk = "#17131F";
constexpr std::string_view kGrey = "#6B6480";

constexpr std::string_view kBodyStyle1 =
    "font-family:-apple-system,'Apple SD Gothic Neo',sans-serif;display:flex;align-items:center;"
    "justify-content:center;height:90vh;color:";
constexpr std::string_view kBodyStyle2 = ";text-align:center";
constexpr std::string_view kBodyStyle = kJoined<kBodyStyle1, kInk, kBodyStyle2>;

constexpr std::string_view kLogoStyle1 = "width:52px;height:52px;border-radius:15px;margin:0 auto 20px;background:";
// The line height equals the box's 52px height, which centres the one glyph vertically.
constexpr std::string_view kLogoStyle2 = ";color:#fff;font-size:23px;font-weight:900;line-height:52px";
constexpr std::string_view kLogoStyle = kJoined<kLogoStyle1, kBlue, kLogoStyle2>;

constexpr std::string_view kHeadingStyle = "margin:0 0 10px";

constexpr std::string_view kTextStyle1 = "color:";
constexpr std::string_view kTextStyle2 = ";margin:0 0 22px";
constexpr std::string_view kTextStyle = kJoined<kTextStyle1, kGrey, kTextStyle2>;

constexpr std::string_view kButtonStyle1 = "background:";
constexpr std::string_view kButtonStyle2 =
    ";color:#fff;border:0;border-radius:10px;padding:10px 22px;font-size:15px;font-weight:700;cursor:pointer";
constexpr std::string_view kButtonStyle = kJoined<kButtonStyle1, kBlue, kButtonStyle2>;
// A link drawn as the button.
constexpr std::string_view kLinkButtonPrefix = "display:inline-block;text-decoration:none;";
constexpr std::string_view kLinkButtonStyle = kJoined<kLinkButtonPrefix, kButtonStyle>;

constexpr std::string_view kEmphasisStyle1 = "color:";
constexpr std::string_view kEmphasisStyle = kJoined<kEmphasisStyle1, kInk>;

// --- the frame every page shares --------------------------------------------

constexpr std::string_view kDocumentStart = "<!doctype html><meta charset=\"utf-8\">";
constexpr std::string_view kBody1 = "<body style=\"";
// The outer div opened here stays open past the heading and paragraph; each page closes it at its
// very end.
constexpr std::string_view kBody2 = "\">\n<div><div style=\"";
constexpr std::string_view kBody3 = "\">퀼</div>\n<h2 style=\"";
constexpr std::string_view kBody4 = "\">";
// From the body's start up to the heading's text.
constexpr std::string_view kBodyStart = kJoined<kBody1, kBodyStyle, kBody2, kLogoStyle, kBody3, kHeadingStyle, kBody4>;
constexpr std::string_view kText1 = "</h2><p style=\"";
constexpr std::string_view kText2 = "\">";
// From the heading's end up to the paragraph's text.
constexpr std::string_view kTextStart = kJoined<kText1, kTextStyle, kText2>;

// --- the offline page --------------------------------------------------------

constexpr std::string_view kOfflineText1 = "</p>\n<button onclick=\"location.href='";
// Up to where the start URL goes.
constexpr std::string_view kOfflinePrefix =
    kJoined<kDocumentStart, kBodyStart, kOfflineHeading, kTextStart, kOfflineText, kOfflineText1>;
constexpr std::string_view kOfflineSuffix1 = "'\" style=\"";
constexpr std::string_view kOfflineSuffix2 = "\">";
constexpr std::string_view kOfflineSuffix3 = "</button></div>";
constexpr std::string_view kOfflineSuffix =
    kJoined<kOfflineSuffix1, kButtonStyle, kOfflineSuffix2, kOfflineRetryButton, kOfflineSuffix3>;

// Sizes are in bytes, and a Hangul syllable takes three in UTF-8. Changing the length of a shared
// style or text fails the build here; the two add up to the 739 bytes stated in the header.
static_assert(kOfflinePrefix.size() == 578);
static_assert(kOfflineSuffix.size() == 161);

// The URL sits in a single-quoted script string inside a double-quoted
// attribute: backslash-escape what would end or bend the string, then
// entity-encode what the attribute would decode or end at.
std::string escapedForScriptInAttribute(std::string_view text) {
    // The HTML parser decodes the attribute before the script is read, so a single quote written
    // as an entity would turn back into a bare quote and end the string; \x27 survives that step.
    // For example a'b&c becomes a\x27b&amp;c, which the script reads as a'b&c again.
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

// A titled page up to its paragraph's text.
std::string pageStart(std::string_view heading) {
    // The heading goes in unescaped, in the title and in the body, so it must be plain text; both
    // callers pass constants.
    std::string html;
    html.append(kDocumentStart).append("<title>").append(heading).append("</title>");
    html.append(kBodyStart).append(heading).append(kTextStart);
    return html;
}

}  // namespace

std::string htmlEscaped(std::string_view text) {
    // One pass over the input, so the ampersands written here are not escaped again. Entities
    // already in the input are: &lt; comes out as &amp;lt;.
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

std::string offlinePageHTML(std::string_view startAbsoluteString) {
    const std::string inserted = escapedForScriptInAttribute(startAbsoluteString);
    std::string html;
    html.reserve(kOfflinePrefix.size() + inserted.size() + kOfflineSuffix.size());
    html.append(kOfflinePrefix).append(inserted).append(kOfflineSuffix);
    return html;
}

std::string insecureConnectionPageHTML(std::string_view host) {
    std::string html = pageStart(kInsecureConnectionHeading);
    if (host.empty()) {
        html += "이 사이트";
    } else {
        html.append("<strong style=\"")
            .append(kEmphasisStyle)
            .append("\">")
            .append(htmlEscaped(host))
            .append("</strong>");
    }
    html +=
        "의 보안 인증서를 확인할 수 없어 연결하지 않았습니다.<br>"
        "주소가 맞는지 확인하시고, 이 페이지 대신 다른 페이지로 이동해 주세요.</p></div>";
    return html;
}

std::string crashPageHTML(const std::optional<Url>& reloadTarget) {
    std::string html = pageStart(kCrashHeading);
    html.append(kCrashText).append("</p>");
    // Without a target the page ends after its text. With one, the address is escaped because a
    // query's ampersand or a quote would otherwise be misread in the attribute.
    if (reloadTarget) {
        html.append("\n<a href=\"")
            .append(htmlEscaped(reloadTarget->absoluteString()))
            .append("\" style=\"")
            .append(kLinkButtonStyle)
            .append("\">")
            .append(kCrashReloadButton)
            .append("</a>");
    }
    html += "</div>";
    return html;
}

}  // namespace qb
