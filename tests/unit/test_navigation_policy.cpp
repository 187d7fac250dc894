/*
 * Checks decideNavigation against a table whose sections follow the numbered rules in the order
 * they apply. Each row gives an address, the target frame, whether the window has a parent and the
 * kind of navigation, together with the expected decision. The loop parses the address and passes
 * everything on with the same host list. Many rows repeat one foreign address and vary the other
 * inputs, which shows the rule that decides rather than the address.
 */
#include <gtest/gtest.h>

#include "browser/navigation_policy.h"

namespace qb {
namespace {

// An entry covers the host itself and the hosts below it: pay.kakao.com is in-app through
// kakao.com, while notquillbay.kr merely ends in the same letters and goes out.
const std::vector<std::string> kList = {"quillbay.kr", "kakao.com"};

constexpr auto kAllow = NavigationDecision::allow;
constexpr auto kOut = NavigationDecision::openExternally;
constexpr auto kLink = NavigationType::LinkActivated;
constexpr auto kOther = NavigationType::Other;

// The members stand in the order of decideNavigation's parameters, with the expected result last.
struct NavCase {
    const char* url;  // nullptr: no URL
    TargetFrame frame;
    bool hasParent;
    NavigationType type;
    NavigationDecision decision;
};

// Order matters wherever two rules fit. A mailto link in a popup with a parent matches both rule 2
// and rule 7; it must go out, so rule 2 has to come first. Likewise intent: in such a popup goes
// out by rule 4.
TEST(NavigationPolicy, RulesInOrder) {
    const NavCase cases[] = {
        // 1. no URL
        {nullptr, TargetFrame::Main, false, kLink, kAllow},
        {nullptr, TargetFrame::None, true, kOther, kAllow},
        // 2, 3. mail and telephone go out from anywhere
        {"mailto:a@b.test", TargetFrame::Main, false, kLink, kOut},
        {"mailto:a@b.test", TargetFrame::Main, true, kLink, kOut},
        {"MailTo:a@b.test", TargetFrame::Sub, false, kOther, kOut},
        {"tel:+82100", TargetFrame::Sub, false, kLink, kOut},
        {"TEL:+82100", TargetFrame::None, true, NavigationType::FormSubmitted, kOut},
        // 4. schemes the engine shows itself are allowed everywhere; app schemes go out
        //    (the hand-off asks first), so that the page is never lost to a failed load
        {"about:blank", TargetFrame::Main, false, kLink, kAllow},
        {"data:text/html,hi", TargetFrame::Main, false, kLink, kAllow},
        {"blob:https://evil.test/1", TargetFrame::Main, false, kLink, kAllow},
        {"javascript:void(0)", TargetFrame::Main, false, kLink, kAllow},
        {"file:///etc/hosts", TargetFrame::Main, false, kLink, kAllow},
        {"/relative", TargetFrame::Main, false, kLink, kAllow},
        {"custom-app://open", TargetFrame::Main, false, kLink, kOut},
        {"httpx://evil.test/", TargetFrame::Main, false, kLink, kOut},
        {"ispmobile://pay?x=1", TargetFrame::Main, false, kOther, kOut},
        {"intent://pay#Intent;end", TargetFrame::Main, true, kOther, kOut},
        {"kakaotalk://inappbrowser", TargetFrame::Sub, false, kOther, kOut},
        {"Ispmobile://pay", TargetFrame::None, false, kLink, kOut},
        // 5. no target frame
        {"https://evil.test/", TargetFrame::None, false, kLink, kAllow},
        // 6. sub-frame
        {"https://evil.test/", TargetFrame::Sub, false, kLink, kAllow},
        // 7. popup with a parent
        {"https://evil.test/", TargetFrame::Main, true, kLink, kAllow},
        // 8. not a link click
        {"https://evil.test/", TargetFrame::Main, false, kOther, kAllow},
        {"https://evil.test/", TargetFrame::Main, false, NavigationType::FormSubmitted, kAllow},
        {"https://evil.test/", TargetFrame::Main, false, NavigationType::BackForward, kAllow},
        {"https://evil.test/", TargetFrame::Main, false, NavigationType::Reload, kAllow},
        {"https://evil.test/", TargetFrame::Main, false, NavigationType::FormResubmitted, kAllow},
        // 9. in-app
        {"https://quillbay.kr/page", TargetFrame::Main, false, kLink, kAllow},
        {"http://pay.kakao.com/", TargetFrame::Main, false, kLink, kAllow},
        {"HTTPS://QUILLBAY.KR/", TargetFrame::Main, false, kLink, kAllow},
        // 10. everything else goes out
        {"https://evil.test/", TargetFrame::Main, false, kLink, kOut},
        {"HtTp://evil.test/", TargetFrame::Main, false, kLink, kOut},
        {"https://notquillbay.kr/", TargetFrame::Main, false, kLink, kOut},
        {"http:/no-host", TargetFrame::Main, false, kLink, kOut},
        {"https:", TargetFrame::Main, false, kLink, kOut},
    };
    for (const NavCase& c : cases) {
        SCOPED_TRACE(c.url ? c.url : "(no URL)");
        // Stays empty for the rows without an address, which is how decideNavigation is told that
        // there is none.
        std::optional<Url> url;
        if (c.url) {
            url = Url::parse(c.url);
            // Without this stop, an address that failed to parse would count as no URL and be
            // allowed by rule 1, so an allow row could pass for the wrong reason.
            ASSERT_TRUE(url.has_value());
        }
        EXPECT_EQ(decideNavigation(url, c.frame, c.hasParent, c.type, kList), c.decision);
    }
}

}  // namespace
}  // namespace qb
