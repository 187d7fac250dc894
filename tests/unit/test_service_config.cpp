/*
 * Checks how a configured start value and the build settings become a StartupConfig: start URL,
 * host, in-app host list and offline page. computeStartupConfig runs with fixed test settings for
 * the fallback rules, then without settings to cover the compiled ones. offlinePageHTML is also
 * tested alone for escaping, and both page tests compare with expectedOfflinePage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "browser/builtin_pages.h"
#include "browser/service_config.h"
#include "build_settings.h"

namespace qb {
namespace {

// Order matters, since the in-app list is checked entry by entry. An extra name fails to compile,
// but a missing one would leave an empty view at the end.
constexpr std::array<std::string_view, 17> kProviders = {
    "firebaseapp.com", "kakao.com",  "kakaopay.com",     "nid.naver.com", "accounts.google.com", "portone.io",
    "iamport.kr",      "iamport.co", "tosspayments.com", "toss.im",       "inicis.com",          "kcp.co.kr",
    "nicepay.co.kr",   "payco.com",  "danal.co.kr",      "ksnet.co.kr",   "kicc.co.kr",
};

// kProviders has static storage, so the settings stay usable after return even if they only refer
// to it.
BuildSettings testSettings() { return BuildSettings{"https://service.test/home", "service.test", kProviders}; }

// The page as it is meant to read, line by line.
std::string expectedOfflinePage(const std::string& start) {
    // The start text goes in verbatim, so a caller must pass it already escaped. The markup is a
    // second copy of the page: changing its length means changing the sizes 739 and 578 used below
    // too.
    return std::string(
               "<!doctype html><meta charset=\"utf-8\"><body style=\"font-family:-apple-system,'Apple SD Gothic "
               "Neo',sans-serif;display:flex;align-items:center;justify-content:center;height:90vh;"
               "color:#17131F;text-align:center\">\n") +
           "<div><div style=\"width:52px;height:52px;border-radius:15px;margin:0 auto 20px;background:#3182F6;"
           "color:#fff;font-size:23px;font-weight:900;line-height:52px\">퀼</div>\n" +
           "<h2 style=\"margin:0 0 10px\">인터넷에 연결할 수 없습니다</h2><p style=\"color:#6B6480;margin:0 0 "
           "22px\">연결을 확인한 뒤 다시 시도해 주세요.</p>\n" +
           "<button onclick=\"location.href='" + start +
           "'\" style=\"background:#3182F6;color:#fff;border:0;border-radius:10px;padding:10px 22px;font-size:"
           "15px;font-weight:700;cursor:pointer\">다시 시도</button></div>";
}

struct StartCase {
    const char* name;
    std::optional<PlistValue> value;
    const char* start;  // kStart's absolute string
    const char* host;
};

TEST(StartupConfig, StartURLHostListAndOfflinePage) {
    // Only a string that parses replaces the default start; other plist types, the empty string
    // and a blank in the URL fall back to it. A start that parses but has no host, such as /app,
    // is kept while the host falls back to service.test.
    const StartCase cases[] = {
        {"no key", std::nullopt, "https://service.test/home", "service.test"},
        {"number", PlistValue{std::int64_t{42}}, "https://service.test/home", "service.test"},
        {"real", PlistValue{1.5}, "https://service.test/home", "service.test"},
        {"boolean", PlistValue{true}, "https://service.test/home", "service.test"},
        {"dictionary", PlistValue{PlistOther{}}, "https://service.test/home", "service.test"},
        {"absolute with port", PlistValue{std::string("https://staging.example.org:8443/app?x=1#top")},
         "https://staging.example.org:8443/app?x=1#top", "staging.example.org"},
        {"host lower-cased for matching", PlistValue{std::string("https://Staging.Example.ORG/")},
         "https://Staging.Example.ORG/", "staging.example.org"},
        {"user info dropped from host", PlistValue{std::string("http://me:pw@local.test:8080/")},
         "http://me:pw@local.test:8080/", "local.test"},
        {"relative reference", PlistValue{std::string("start/index.html")}, "start/index.html", "service.test"},
        {"absolute path", PlistValue{std::string("/app")}, "/app", "service.test"},
        {"scheme without host", PlistValue{std::string("file:///opt/page.html")}, "file:///opt/page.html",
         "service.test"},
        {"entry equal to a provider", PlistValue{std::string("https://kakao.com/")}, "https://kakao.com/", "kakao.com"},
        {"unparsable falls back", PlistValue{std::string("https://exa mple.org/")}, "https://service.test/home",
         "service.test"},
        {"empty string falls back", PlistValue{std::string("")}, "https://service.test/home", "service.test"},
        {"blank padding does not parse", PlistValue{std::string(" https://x.test/")}, "https://service.test/home",
         "service.test"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StartupConfig config = computeStartupConfig(c.value, testSettings());
        EXPECT_EQ(config.kStart.absoluteString(), c.start);
        EXPECT_EQ(config.kHost, c.host);
        // One host plus 17 providers. The kakao.com row still gives 18, so a host that is also a
        // provider is listed twice. A failed ASSERT stops the test before a short list is indexed.
        ASSERT_EQ(config.kInApp.size(), 18u);
        EXPECT_EQ(config.kInApp[0], config.kHost);
        for (std::size_t i = 0; i < kProviders.size(); ++i) EXPECT_EQ(config.kInApp[i + 1], kProviders[i]);
        // No start string in this table holds a character the page escapes, so the raw text is
        // expected; a row with an ampersand or quote would need its escaped form here.
        EXPECT_EQ(config.offlineHTML, expectedOfflinePage(c.start));
        EXPECT_EQ(config.offlineHTML.size(), 739 + std::string_view(c.start).size());
    }
}

TEST(StartupConfig, OfflinePageIsFourLinesWithNoFinalLineFeed) {
    // (start URL, the text inserted into the retry button's script string)
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"https://quillbay.kr/", "https://quillbay.kr/"},
        {"https://h.test/퀼?a=1#x", "https://h.test/퀼?a=1#x"},
        // A quote would end the script string, a backslash bend it; an ampersand or a double
        // quote would be read by the attribute first.
        {"https://h.test/it's", "https://h.test/it\\x27s"},
        {"https://h.test/?a=1&amp;b=2", "https://h.test/?a=1&amp;amp;b=2"},
        {"x\\'\"<\n", "x\\\\\\x27&quot;<\\n"},
    };
    for (const auto& [start, inserted] : cases) {
        SCOPED_TRACE(start);
        const std::string page = offlinePageHTML(start);
        // 739 is the page's byte size with nothing inserted, each Hangul syllable taking three
        // bytes in UTF-8. The last case grows from 6 bytes to 16, giving 755.
        EXPECT_EQ(page.size(), 739 + inserted.size());
        // A line feed in the start becomes a backslash and an n, so the count stays at three.
        EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 3);
        EXPECT_NE(page.back(), '\n');
        // The inserted text starts at byte 578 and 161 bytes follow it: 578 + 161 = 739.
        EXPECT_EQ(page.substr(578, inserted.size()), inserted);
        EXPECT_EQ(page, expectedOfflinePage(inserted));
    }
}

TEST(StartupConfig, CompiledSettingsAreTheBuildOnes) {
    const BuildSettings settings = compiledBuildSettings();
    EXPECT_EQ(settings.defaultStartURL, build::kDefaultStartURL);
    EXPECT_EQ(settings.serviceHost, build::kServiceHost);
    // Guards the read of index 16 below; only the two ends of the list are compared.
    ASSERT_EQ(settings.providerHosts.size(), 17u);
    EXPECT_EQ(settings.providerHosts[0], build::kProviderHosts[0]);
    EXPECT_EQ(settings.providerHosts[16], build::kProviderHosts[16]);

    // The default start URL parses and its host is the service host.
    const StartupConfig config = computeStartupConfig(std::nullopt);
    // With no plist value the compiled default must come through parsing unchanged. Hosts are
    // lower-cased, so kServiceHost must be in lower case to match.
    EXPECT_EQ(config.kStart.absoluteString(), build::kDefaultStartURL);
    EXPECT_EQ(config.kHost, build::kServiceHost);
    EXPECT_EQ(config.kInApp.size(), 18u);
}

}  // namespace
}  // namespace qb
