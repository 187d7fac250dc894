/*
 * Checks the URL type in three ways: strict parsing, parsing that first encodes characters a URL
 * may not contain, and building file URLs from paths. The results are compared through the same
 * accessors, where absoluteString gives the encoded text and path the decoded form. Input that
 * cannot be used yields an empty optional.
 */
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

TEST(Url, EngineAddressesWithRawCharactersAreEncodedNotDropped) {
    // Only what is invalid where it stands gets encoded. The lone percent sign in "100%/" becomes
    // %25 while an existing %20 stays, the second # becomes %23 because the first has already
    // opened the fragment, and brackets are kept around an IPv6 host but encoded in a path.
    struct Case {
        const char* reported;
        const char* expected;
        const char* host;
    } cases[] = {
        {"https://evil.test/a|b", "https://evil.test/a%7Cb", "evil.test"},
        {"https://quillbay.kr/검색?q=퀼 베이",
         "https://quillbay.kr/%EA%B2%80%EC%83%89?q=%ED%80%BC%20%EB%B2%A0%EC%9D%B4", "quillbay.kr"},
        {"https://example.org/100%/x^y`{z}", "https://example.org/100%25/x%5Ey%60%7Bz%7D", "example.org"},
        {"https://example.org/p#a#b[c]", "https://example.org/p#a%23b%5Bc%5D", "example.org"},
        {"http://[::1]:8080/[x]", "http://[::1]:8080/%5Bx%5D", "::1"},
        {"mailto:help desk@quillbay.kr", "mailto:help%20desk@quillbay.kr", nullptr},
        {"https://quillbay.kr/ok%20already", "https://quillbay.kr/ok%20already", "quillbay.kr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        // Strict parsing may accept a reported address only if encoding would leave it unchanged,
        // as in the last row.
        EXPECT_FALSE(Url::parse(c.reported) && std::string_view(c.reported) != c.expected);
        auto url = Url::parseEncodingInvalidCharacters(c.reported);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->absoluteString(), c.expected);
        EXPECT_EQ(url->host(), c.host ? std::optional<std::string>(c.host) : std::nullopt);
    }
    EXPECT_FALSE(Url::parseEncodingInvalidCharacters("").has_value());
}

TEST(Url, FileURLsEncodeEveryPathByteThatNeedsIt) {
    // In a file path, # and ? are ordinary characters. They must become %23 and %3F, or the rest
    // of the name would be read as a fragment or query. path() then has to give back the original
    // bytes.
    auto url = Url::fromFilePath("/tmp/My \"Apps\" 100%/퀼베이#1?.tar.gz");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->absoluteString(), "file:///tmp/My%20%22Apps%22%20100%25/%ED%80%BC%EB%B2%A0%EC%9D%B4%231%3F.tar.gz");
    EXPECT_EQ(url->scheme(), "file");
    EXPECT_EQ(url->path(), "/tmp/My \"Apps\" 100%/퀼베이#1?.tar.gz");
}

TEST(Url, FileURLsOnlyFromAbsolutePaths) {
    // A path must begin with a slash: "~/x" is not expanded and "x:/y" is not taken for a scheme.
    for (const char* path : {"", "tmp/x", "./x", "../etc/passwd", "~/x", "x:/y"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Url::fromFilePath(path).has_value());
    }
    auto root = Url::fromFilePath("/");
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->absoluteString(), "file:///");
    EXPECT_FALSE(root->host().has_value());
}

}  // namespace
}  // namespace qb
