/*
 * Checks which addresses make originBarContent return something to show, and what it returns. The
 * service's own host and those below it give nothing, and neither do addresses without a host;
 * other hosts are named. The second field is true in the https rows and false, with a warning
 * text, in the http ones.
 */
#include <gtest/gtest.h>

#include "browser/origin_bar.h"

namespace qb {
namespace {

TEST(OriginBar, NamesEveryHostButTheServicesOwn) {
    struct Case {
        const char* url;  // nullptr: the view has no address
        std::optional<OriginBarContent> expected;
    };
    // Shared by two rows that differ in port and letter case: the port is dropped and the host is
    // in lower case.
    const OriginBarContent insecure{"localhost", false, "안전하지 않음"};
    const Case cases[] = {
        {"https://quillbay.kr/", std::nullopt},
        {"http://quillbay.kr/feed", std::nullopt},
        {"https://QuillBay.KR/", std::nullopt},
        {"https://m.quillbay.kr/a", std::nullopt},  // below the service's host
        {"https://quillbay.kr:8443/", std::nullopt},
        // Providers stay in the app and still say who they are.
        {"https://pay.toss.im/checkout", OriginBarContent{"pay.toss.im", true, ""}},
        {"https://accounts.google.com/o/oauth2", OriginBarContent{"accounts.google.com", true, ""}},
        {"http://localhost:8080/foreign.html", insecure},
        {"HTTP://LOCALHOST/", insecure},
        // Look-alikes are other hosts.
        {"https://quillbay.kr.evil.example/", OriginBarContent{"quillbay.kr.evil.example", true, ""}},
        {"https://evilquillbay.kr/", OriginBarContent{"evilquillbay.kr", true, ""}},
        {"https://user:pw@pay.example:444/x?y#z", OriginBarContent{"pay.example", true, ""}},
        {"http://[::1]:8080/", OriginBarContent{"[::1]", false, "안전하지 않음"}},
        // The app's own pages shown from a string, and addresses without a host.
        {"about:blank", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"blob:https://pay.example/0d1e", std::nullopt},
        {"/relative/path", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url ? c.url : "(none)");
        const std::optional<Url> url = c.url ? Url::parse(c.url) : std::nullopt;
        if (c.url) {
            // An address that failed to parse would look like a view without one, and the rows
            // expecting nothing would pass unnoticed.
            ASSERT_TRUE(url);
        }
        EXPECT_EQ(originBarContent(url, "quillbay.kr"), c.expected);
    }
}

TEST(OriginBar, ALocalServiceHidesOnlyItsOwnHost) {
    EXPECT_EQ(originBarContent(Url::parse("http://127.0.0.1:9000/page2.html"), "127.0.0.1"), std::nullopt);
    EXPECT_EQ(originBarContent(Url::parse("http://localhost:9000/foreign.html"), "127.0.0.1"),
              (OriginBarContent{"localhost", false, "안전하지 않음"}));
}

}  // namespace
}  // namespace qb
