#include <gtest/gtest.h>

#include "platform/url.h"

namespace qb {
namespace {

struct UrlCase {
    const char* text;
    bool parses;
    const char* scheme;
    const char* host;  // nullptr: no host
    const char* path;
};

TEST(Url, ParsesReferencesAndReportsComponents) {
    const UrlCase cases[] = {
        {"https://quillbay.kr/", true, "https", "quillbay.kr", "/"},
        {"https://Quillbay.KR:8443/a%20b?q=1#f", true, "https", "Quillbay.KR", "/a b"},
        {"http://user:pw@example.org:80/x", true, "http", "example.org", "/x"},
        {"http://[::1]:8080/", true, "http", "::1", "/"},
        {"mailto:someone@example.org", true, "mailto", nullptr, "someone@example.org"},
        {"tel:+82-2-000-0000", true, "tel", nullptr, "+82-2-000-0000"},
        {"about:blank", true, "about", nullptr, "blank"},
        {"file:///tmp/feed.json", true, "file", nullptr, "/tmp/feed.json"},
        {"/relative/path", true, "", nullptr, "/relative/path"},
        {"start.html", true, "", nullptr, "start.html"},
        {"//cdn.example.org/x", true, "", "cdn.example.org", "/x"},
        {"", false, "", nullptr, ""},
        {"http://exa mple.org/", false, "", nullptr, ""},
        {"https://quillbay.kr/<script>", false, "", nullptr, ""},
        {" https://quillbay.kr/", false, "", nullptr, ""},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = Url::parse(c.text);
        ASSERT_EQ(url.has_value(), c.parses);
        if (!url) continue;
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        if (c.host) {
            EXPECT_EQ(url->host(), std::optional<std::string>(c.host));
        } else {
            EXPECT_EQ(url->host(), std::nullopt);
        }
        EXPECT_EQ(url->path(), c.path);
    }
}

}  // namespace
}  // namespace qb
