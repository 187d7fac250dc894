#include "browser/builtin_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qb {
namespace {

// The part of a page from one marker to the first of another after it, both included.
std::string between(const std::string& page, std::string_view from, std::string_view to) {
    const std::size_t start = page.find(from);
    if (start == std::string::npos) return "";
    const std::size_t end = page.find(to, start + from.size());
    if (end == std::string::npos) return "";
    return page.substr(start, end + to.size() - start);
}

// One look for the three pages: the same body, logo, heading and text styles,
// and the offline page's button drawn again by the crash page's link.
TEST(BuiltinPages, ThePagesShareOneStyleSheet) {
    const std::string offline = offlinePageHTML("https://quillbay.kr/");
    const std::string insecure = insecureConnectionPageHTML("bad.example");
    const std::string crash = crashPageHTML(Url::parse("https://quillbay.kr/a"));

    const std::string frame = between(offline, "<body", "<h2 style=\"margin:0 0 10px\">");
    ASSERT_NE(frame, "");
    EXPECT_NE(frame.find("background:#3182F6"), std::string::npos);
    const std::string text = between(offline, "</h2><p", ">");
    ASSERT_EQ(text, "</h2><p style=\"color:#6B6480;margin:0 0 22px\">");
    const std::string button = between(offline, "style=\"background:", "cursor:pointer");
    ASSERT_NE(button, "");
    for (const std::string* page : {&insecure, &crash}) {
        EXPECT_EQ(between(*page, "<body", "<h2 style=\"margin:0 0 10px\">"), frame);
        EXPECT_NE(page->find(text), std::string::npos);
    }
    EXPECT_NE(crash.find(button.substr(std::string_view("style=\"").size())), std::string::npos);
}

// Each page under its own heading; the offline page has no title (the window
// keeps the product name), the others are titled by their heading.
TEST(BuiltinPages, EachPageHasItsHeadingAndTitle) {
    struct Case {
        std::string page;
        std::string_view heading;
        bool titled;
    } cases[] = {
        {offlinePageHTML(""), kOfflineHeading, false},
        {insecureConnectionPageHTML(""), kInsecureConnectionHeading, true},
        {crashPageHTML(std::nullopt), kCrashHeading, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_NE(c.page.find("<h2 style=\"margin:0 0 10px\">" + std::string(c.heading) + "</h2>"), std::string::npos);
        EXPECT_EQ(c.page.find("<title>" + std::string(c.heading) + "</title>") != std::string::npos, c.titled);
        EXPECT_EQ(c.page.find("<title>") != std::string::npos, c.titled);
        EXPECT_TRUE(c.page.starts_with("<!doctype html><meta charset=\"utf-8\">"));
    }
    EXPECT_NE(offlinePageHTML("").find(">" + std::string(kOfflineRetryButton) + "</button>"), std::string::npos);
    EXPECT_NE(offlinePageHTML("").find(std::string(kOfflineText) + "</p>"), std::string::npos);
}

}  // namespace
}  // namespace qb
