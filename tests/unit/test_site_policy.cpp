/*
 * A URL counts as the service's own when its host equals a list entry or ends with a dot followed
 * by one. The first table varies the URL against a fixed list, and the second varies the list to
 * show that entries are compared exactly as stored. Scheme, port and user info have no influence,
 * and a URL without a host never matches.
 */
#include <gtest/gtest.h>

#include "browser/site_policy.h"

namespace qb {
namespace {

const std::vector<std::string> kList = {"quillbay.kr", "kakao.com", "nid.naver.com", "accounts.google.com", "toss.im"};

struct SiteCase {
    const char* url;
    bool inApp;
};

TEST(SitePolicy, HostEqualsOrLiesBelowAnEntry) {
    // The match has to begin at a label boundary: a host that merely ends in the same letters,
    // such as evilkakao.com, is refused. It works in one direction only, so the entry
    // nid.naver.com admits m.nid.naver.com but not naver.com.
    const SiteCase cases[] = {
        {"https://quillbay.kr/", true},
        {"https://kakao.com", true},
        {"https://www.quillbay.kr/a", true},
        {"https://a.b.c.kakao.com/x", true},
        {"https://nid.naver.com/login", true},
        {"https://naver.com/", false},  // above an entry is not below it
        {"https://m.nid.naver.com/", true},
        {"https://xquillbay.kr/", false},
        {"https://evilkakao.com/", false},
        {"https://quillbay.kr.evil.com/", false},
        {"https://QUILLBAY.KR/", true},
        {"https://Www.Kakao.Com/", true},
        {"https://quillbay.kr./", false},  // trailing dot
        {"https://quillbay.kr:8443/p?q=1#f", true},
        {"http://quillbay.kr/", true},
        {"ftp://quillbay.kr/file", true},  // the scheme plays no part
        {"wss://toss.im/socket", true},
        {"https://user:pw@quillbay.kr/", true},
        {"mailto:help@quillbay.kr", false},
        {"tel:+8221234", false},
        {"about:blank", false},
        {"/relative/quillbay.kr", false},
        {"//quillbay.kr/protocol-relative", true},
        {"https://kr/", false},
        {"https://127.0.0.1/", false},
        {"http://[::1]:8080/", false},
    };
    for (const SiteCase& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = Url::parse(c.url);
        // This stops the whole test at the first URL that does not parse, since the next line
        // dereferences it. The trace above names the case.
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(isOwnSite(*url, kList), c.inApp);
    }
}

TEST(SitePolicy, EntriesAreUsedAsStored) {
    struct ListCase {
        std::vector<std::string> list;
        const char* url;
        bool inApp;
    };
    // The URL's host is lowercased before comparison but the entry is not, so an entry has to be
    // stored in lower case: LOCALHOST in a URL matches the entry localhost. An IPv6 entry is
    // stored without its brackets.
    const ListCase cases[] = {
        {{}, "https://quillbay.kr/", false},
        {{"Quillbay.kr"}, "https://Quillbay.kr/", false},  // upper-case entry never matches
        {{"Quillbay.kr"}, "https://quillbay.kr/", false},
        {{"localhost"}, "http://LOCALHOST:9000/", true},
        {{"127.0.0.1"}, "http://127.0.0.1:8080/", true},
        {{"::1"}, "http://[::1]:8080/", true},
        {{"co.kr"}, "https://kcp.co.kr/", true},  // an entry covers everything below it
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = Url::parse(c.url);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(isOwnSite(*url, c.list), c.inApp);
    }
}

}  // namespace
}  // namespace qb
