/*
 * Covers what the user gets when a page can't be shown, and the question asked before leaving one.
 * The HTML tests search the generated pages for fragments, mainly to prove that hosts and
 * addresses are escaped. The crash tests separate two decisions: which address to load again, and
 * whether to do so without asking. The offline test replays sequences of events on one
 * OfflineReload, whose answer depends on what came before.
 */
#include <gtest/gtest.h>

#include <vector>

#include "browser/builtin_pages.h"
#include "browser/leave_page.h"
#include "browser/page_failure.h"
#include "browser/service_config.h"

namespace qb {
namespace {

// An ampersand produced by an escape must not be escaped again: <script> becomes &lt;script&gt;,
// not &amp;lt;script&amp;gt;. Bytes outside ASCII pass through unchanged.
TEST(PageFailure, HtmlEscapedReplacesEveryMarkupCharacter) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"quillbay.kr", "quillbay.kr"},     {"a&b", "a&amp;b"},   {"<script>", "&lt;script&gt;"},
        {"\"x'y\"", "&quot;x&#39;y&quot;"}, {"퀼베이", "퀼베이"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(htmlEscaped(c.text), c.escaped) << c.text;
}

TEST(PageFailure, InsecureConnectionPageNamesTheEscapedHostAndOffersNoWayOn) {
    struct Case {
        const char* host;
        // A fragment to look for, not the whole page. An empty host gets a general wording in
        // place of an empty name.
        const char* shown;
    } cases[] = {
        {"127.0.0.1", "<strong style=\"color:#17131F\">127.0.0.1</strong>의 보안 인증서"},
        {"bad<b>.example", "bad&lt;b&gt;.example"},
        {"", "이 사이트의 보안 인증서"},
    };
    for (const Case& c : cases) {
        const std::string html = insecureConnectionPageHTML(c.host);
        EXPECT_NE(html.find("<h2 style=\"margin:0 0 10px\">안전하지 않은 연결입니다</h2>"), std::string::npos);
        EXPECT_NE(html.find(c.shown), std::string::npos) << c.host;
        // The search covers the whole page as plain text, so even harmless wording or a style that
        // contains one of these strings fails the test.
        for (const char* way : {"<a", "<button", "<form", "onclick", "location", "href", "<script"})
            EXPECT_EQ(html.find(way), std::string::npos) << way;
        EXPECT_NE(html, offlinePageHTML("https://quillbay.kr/"));
    }
}

// Only http and https addresses are loaded again, whatever the case of the scheme, and they come
// back unchanged. For anything else the main window falls back to the start page, while a popup
// has no target.
TEST(PageFailure, CrashReloadTargetIsTheShownWebPageOrTheStartInTheMainWindow) {
    const Url start = *Url::parse("https://quillbay.kr/");
    struct Case {
        std::optional<std::string> shown;
        bool isPopup;
        std::optional<std::string> target;
    } cases[] = {
        {"https://quillbay.kr/write?id=3", false, "https://quillbay.kr/write?id=3"},
        {"http://127.0.0.1:8000/", true, "http://127.0.0.1:8000/"},
        {"HTTPS://example.org/x", false, "HTTPS://example.org/x"},
        {"about:blank", false, "https://quillbay.kr/"},
        {"about:blank", true, std::nullopt},
        {"data:text/html,<b>x</b>", false, "https://quillbay.kr/"},
        {"javascript:alert(1)", true, std::nullopt},
        {"file:///etc/passwd", false, "https://quillbay.kr/"},
        {std::nullopt, false, "https://quillbay.kr/"},
        {std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Url> shown = c.shown ? Url::parse(*c.shown) : std::nullopt;
        const std::optional<Url> target = crashReloadTarget(shown, start, c.isPopup);
        // Stops before the dereferences below if only one side has a value.
        ASSERT_EQ(target.has_value(), c.target.has_value()) << c.shown.value_or("(none)");
        if (target) {
            EXPECT_EQ(target->absoluteString(), *c.target);
        }
    }
}

// The target lands inside a quoted attribute, so its ampersand and apostrophes must be escaped.
// The fragment includes the closing quote, which proves that the address ends there.
TEST(PageFailure, CrashPageLinksToItsTargetEscapedOrHasNoButton) {
    const std::string withTarget = crashPageHTML(Url::parse("https://quillbay.kr/a?x=1&y='2'"));
    EXPECT_NE(withTarget.find("<title>페이지를 표시하지 못했습니다</title>"), std::string::npos);
    EXPECT_NE(withTarget.find("이 페이지를 보여 주던 프로세스가 멈췄습니다."), std::string::npos);
    EXPECT_NE(withTarget.find("<a href=\"https://quillbay.kr/a?x=1&amp;y=&#39;2&#39;\""), std::string::npos);
    EXPECT_NE(withTarget.find(">다시 불러오기</a>"), std::string::npos);

    const std::string without = crashPageHTML(std::nullopt);
    EXPECT_NE(without.find("페이지를 표시하지 못했습니다"), std::string::npos);
    EXPECT_EQ(without.find("<a"), std::string::npos);
    EXPECT_EQ(without.find("다시 불러오기"), std::string::npos);
}

// The window is ten seconds and includes its edge: a crash at 100 reloads after an action at 90,
// but not after one at 89.9, which is 10.1 seconds back. An action at the very moment of the crash
// counts; one at 101 does not.
TEST(PageFailure, ReloadsAfterCrashOnceWithinSecondsOfTheUsersLastAction) {
    struct Case {
        double crash;
        std::optional<double> lastAction;
        bool reloadedBefore;
        bool reloadable;
        bool reloads;
    } cases[] = {
        {100, 99, false, true, true},
        {100, 100, false, true, true},
        {100, 90, false, true, true},             // at the edge of the window
        {100, 89.9, false, true, false},          // too long ago
        {100, std::nullopt, false, true, false},  // the user did nothing here
        {100, 101, false, true, false},           // an action after the crash is no cause
        {100, 99, true, true, false},             // once per page
        {100, 99, false, false, false},           // no web page to reload
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reloadsAfterCrash(CrashFacts{c.crash, c.lastAction, c.reloadedBefore, c.reloadable}), c.reloads)
            << c.crash << " " << c.lastAction.value_or(-1) << " " << c.reloadedBefore << " " << c.reloadable;
    }
}

// The first commit of the shown address is the offline page itself, so it keeps the reload
// pending; a second commit of that address means the real page arrived, and a commit of another
// means the user left. Both cancel it. After one reload the same address gets no second one until
// another address has been committed, which is why the last case reloads x twice.
TEST(PageFailure, OfflinePageReloadsOnceWhenTheNetworkComesBack) {
    enum Kind { shown, committed, networkBack };
    // The defaults let a row say just {networkBack} when no reload is expected; its url is not
    // used.
    struct Step {
        Kind kind;
        const char* url = "";
        bool reloads = false;  // for networkBack
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"no offline page", {{networkBack, "", false}}},
        {"offline page up", {{shown, "https://a.kr/x"}, {committed, "https://a.kr/x"}, {networkBack, "", true}}},
        {"before its commit", {{shown, "https://a.kr/x"}, {networkBack, "", true}}},
        {"once per failure",
         {{shown, "https://a.kr/x"},
          {committed, "https://a.kr/x"},
          {networkBack, "", true},
          {shown, "https://a.kr/x"},
          {committed, "https://a.kr/x"},
          {networkBack, "", false}}},
        {"another address fails",
         {{shown, "https://a.kr/x"},
          {networkBack, "", true},
          {shown, "https://a.kr/y"},
          {committed, "https://a.kr/y"},
          {networkBack, "", true}}},
        {"the page loaded",
         {{shown, "https://a.kr/x"}, {committed, "https://a.kr/x"}, {committed, "https://a.kr/x"}, {networkBack}}},
        {"the user went elsewhere",
         {{shown, "https://a.kr/x"}, {committed, "https://a.kr/x"}, {committed, "https://a.kr/"}, {networkBack}}},
        {"elsewhere before its commit", {{shown, "https://a.kr/x"}, {committed, "https://a.kr/"}, {networkBack}}},
        {"back and failing again",
         {{shown, "https://a.kr/x"},
          {networkBack, "", true},
          {committed, "https://a.kr/"},
          {shown, "https://a.kr/x"},
          {committed, "https://a.kr/x"},
          {networkBack, "", true},
          {networkBack, "", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, since it carries its memory from step to step.
        OfflineReload reload;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            switch (step.kind) {
            case shown: reload.offlinePageShown(step.url); break;
            case committed: reload.committed(step.url); break;
            case networkBack: EXPECT_EQ(reload.networkBecameAvailable(), step.reloads) << "step " << i; break;
            }
        }
    }
}

TEST(LeavePage, StayIsTheDefaultAndTheOnlyWayToLeaveIsTheLeaveButton) {
    const Alert alert = leavePageAlert();
    EXPECT_EQ(alert.messageText, "이 페이지에서 나가시겠습니까?");
    EXPECT_EQ(alert.informativeText, "변경한 내용이 저장되지 않을 수 있습니다.");
    // The order ties three things together: leaving is the first button and so answers with
    // kAlertFirstButtonReturn, and staying has index 1, which the next check expects as the
    // default.
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"나가기", "머무르기"}));
    EXPECT_EQ(alert.defaultButton, std::optional<std::size_t>(1));
    struct Case {
        ModalResponse response;
        bool leaves;
    } cases[] = {{kAlertFirstButtonReturn, true}, {kAlertSecondButtonReturn, false}, {0, false}, {1002, false}};
    // Only the first button's response leaves; the second's and both plain numbers keep the user
    // on the page.
    for (const Case& c : cases) EXPECT_EQ(leavesPage(AlertResult{c.response, {}, false}), c.leaves) << c.response;
}

}  // namespace
}  // namespace qb
