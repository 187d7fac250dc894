/*
 * A permission request passes through two gates: its page must be an in-app site on an accepted
 * scheme, and only then does a kept answer, looked up by origin and kind, decide between allow,
 * deny and ask. The tests build requests from URL text, fill an answer store through
 * rememberAnswer and check the decision. The later ones cover what surrounds that path: the
 * wording of the question, where the store lives, how its text is written and read back, and the
 * alert that confirms clearing it. Reading damaged text must yield fewer answers, not an error.
 */
#include <gtest/gtest.h>

#include "browser/site_permissions.h"

namespace qb {
namespace {

const std::vector<std::string> kInApp = {"quillbay.kr", "127.0.0.1", "accounts.google.com"};

using K = PermissionKind;
using D = PermissionDecision;
constexpr auto kAllow = PermissionAnswer::allow;
constexpr auto kDeny = PermissionAnswer::deny;

// A null origin leaves the request without a URL, standing for an engine that did not name the
// asker. Text that does not parse ends up the same way.
PermissionRequest request(K kind, const char* origin) {
    return PermissionRequest{kind, origin ? Url::parse(origin) : std::nullopt};
}

TEST(SitePermissions, OriginIsSchemeHostAndWrittenPort) {
    // User info, path, query and fragment are dropped and scheme and host are lowercased, while a
    // port stays exactly as written. URLs without a host have no origin, so no answer can be filed
    // under them.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://quillbay.kr", "https://quillbay.kr"},
        {"https://Www.QuillBay.KR/path?q=1#f", "https://www.quillbay.kr"},
        {"HTTP://127.0.0.1:8123/index.html", "http://127.0.0.1:8123"},
        {"https://quillbay.kr:443/", "https://quillbay.kr:443"},  // as written: no default-port folding
        {"https://user:pw@quillbay.kr/", "https://quillbay.kr"},
        {"http://[::1]:80/", "http://[::1]:80"},
        {"about:blank", std::nullopt},
        {"data:text/html,x", std::nullopt},
        {"/relative", std::nullopt},
    };
    // The parse result is dereferenced unchecked, so each case must be a URL that parses, even the
    // relative one. The empty results come from permissionOrigin, not from a failed parse.
    for (const auto& [url, expected] : cases) EXPECT_EQ(permissionOrigin(*Url::parse(url)), expected) << url;
}

TEST(SitePermissions, OnlyInAppOriginsOverASecureSchemeAreAsked) {
    const Url httpsStart = *Url::parse("https://quillbay.kr/");
    const Url httpStart = *Url::parse("http://127.0.0.1:8000/");
    struct Case {
        K kind;
        const char* origin;
        const Url* start;
        D expected;
    };
    // With no kept answers the outcome is ask or deny, never allow. The port plays no part here:
    // 9999 is asked although the start page is on 8000. Host matching respects label boundaries,
    // so a listed name used as the front of a longer foreign host is denied.
    const Case cases[] = {
        {K::notifications, "https://quillbay.kr", &httpsStart, D::ask},
        {K::geolocation, "https://www.quillbay.kr", &httpsStart, D::ask},
        {K::cameraAndMicrophone, "https://accounts.google.com", &httpsStart, D::ask},
        {K::clipboardRead, "https://quillbay.kr:8443", &httpsStart, D::ask},
        {K::notifications, "http://quillbay.kr", &httpsStart, D::deny},  // http only beside an http start page
        {K::notifications, "http://127.0.0.1:8000", &httpStart, D::ask},
        {K::microphone, "http://127.0.0.1:9999", &httpStart, D::ask},
        {K::notifications, "https://evil.example", &httpsStart, D::deny},
        {K::notifications, "http://localhost:8000", &httpStart, D::deny},  // a foreign frame's origin
        {K::camera, "https://quillbay.kr.evil.example", &httpsStart, D::deny},
        {K::notifications, "ftp://quillbay.kr", &httpsStart, D::deny},
        {K::notifications, "wss://quillbay.kr", &httpsStart, D::deny},
        {K::notifications, "file:///home/user/a.html", &httpsStart, D::deny},
        {K::notifications, nullptr, &httpsStart, D::deny},  // the engine did not say who asked
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decidePermission(request(c.kind, c.origin), *c.start, kInApp, {}), c.expected)
            << c.origin << " kind " << static_cast<int>(c.kind);
    }
}

TEST(SitePermissions, KeptAnswersAreGivenWithoutAsking) {
    const Url start = *Url::parse("https://quillbay.kr/");
    SitePermissionAnswers answers;
    rememberAnswer(answers, "https://quillbay.kr", K::notifications, kAllow);
    rememberAnswer(answers, "https://quillbay.kr", K::geolocation, kDeny);
    rememberAnswer(answers, "https://quillbay.kr", K::camera, kAllow);
    // The combined kind is kept as an answer for the camera and one for the microphone, so a later
    // request for the microphone alone on this origin is already allowed.
    rememberAnswer(answers, "https://www.quillbay.kr", K::cameraAndMicrophone, kAllow);
    rememberAnswer(answers, "https://evil.example", K::notifications, kAllow);
    struct Case {
        K kind;
        const char* origin;
        D expected;
    };
    // Lookups use the origin and not the full URL, so an answer holds for any path on the site.
    // The combined kind needs both halves known: the first origin has only a camera answer, so it
    // is asked.
    const Case cases[] = {
        {K::notifications, "https://quillbay.kr/any/page", D::allow},
        {K::geolocation, "https://quillbay.kr", D::deny},
        {K::camera, "https://quillbay.kr", D::allow},
        {K::microphone, "https://quillbay.kr", D::ask},           // per kind
        {K::cameraAndMicrophone, "https://quillbay.kr", D::ask},  // half known: asked for both
        {K::cameraAndMicrophone, "https://www.quillbay.kr", D::allow},
        {K::microphone, "https://www.quillbay.kr", D::allow},
        {K::notifications, "https://www.quillbay.kr", D::ask},   // per origin
        {K::notifications, "https://quillbay.kr:8443", D::ask},  // the port is part of the origin
        {K::notifications, "https://evil.example", D::deny},     // a kept answer never widens the hosts
        {K::clipboardRead, "https://quillbay.kr", D::ask},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decidePermission(request(c.kind, c.origin), start, kInApp, answers), c.expected) << c.origin;

    rememberAnswer(answers, "https://quillbay.kr", K::microphone, kDeny);
    // One denied half denies the pair: the camera is still allowed from above, the microphone has
    // just been denied, and the result is deny.
    EXPECT_EQ(rememberedAnswer(answers, "https://quillbay.kr", K::cameraAndMicrophone), kDeny);
    rememberAnswer(answers, "https://quillbay.kr", K::cameraAndMicrophone, kAllow);
    // Answering the combined kind overwrites the halves kept earlier, so the microphone goes from
    // deny to allow.
    EXPECT_EQ(rememberedAnswer(answers, "https://quillbay.kr", K::microphone), kAllow);
}

// The page's own origin selects the kept answer, and the origin reported by script can only turn
// the result into a denial. The three answers kept here differ on purpose, so a lookup by the
// wrong origin would show up as a different decision.
TEST(SitePermissions, APageAnswersForItsFramesAndAReportOnlyNarrows) {
    const Url start = *Url::parse("https://quillbay.kr/");
    SitePermissionAnswers answers;
    rememberAnswer(answers, "https://quillbay.kr", K::geolocation, kAllow);
    rememberAnswer(answers, "https://accounts.google.com", K::geolocation, kDeny);
    rememberAnswer(answers, "https://evil.example", K::geolocation, kAllow);
    struct Case {
        const char* page;      // the address the view committed to
        const char* reported;  // what the page's script said, if anything
        D expected;
    };
    // A reported origin has to pass the same host and scheme rules as a page, then drops out. With
    // the payment page, a report naming the accounts host still gives allow, although that host
    // has a kept denial. The last case gives ask because the www page has no answer of its own,
    // and the allow kept for the reported origin is not borrowed.
    const Case cases[] = {
        {"https://quillbay.kr/map", nullptr, D::allow},
        {"https://quillbay.kr/map", "https://quillbay.kr", D::allow},
        // An in-app frame asks on the page's behalf: the page's answer holds.
        {"https://quillbay.kr/pay", "https://accounts.google.com", D::allow},
        {"https://quillbay.kr/pay", "https://www.quillbay.kr:8443", D::allow},
        // A foreign or opaque frame, and anything that is no origin, narrows to a denial.
        {"https://quillbay.kr/map", "https://evil.example", D::deny},
        {"https://quillbay.kr/map", "http://quillbay.kr", D::deny},
        {"https://quillbay.kr/map", "null", D::deny},
        {"https://quillbay.kr/map", "", D::deny},
        {"https://quillbay.kr/map", "https://quillbay.kr.evil.example", D::deny},
        // A report never widens: a foreign page naming the service is still a foreign page.
        {"https://evil.example/", "https://quillbay.kr", D::deny},
        {"https://evil.example/", nullptr, D::deny},
        {"http://quillbay.kr/", "https://quillbay.kr", D::deny},
        {"about:blank", "https://quillbay.kr", D::deny},
        // The page's kept answer, not the frame's: the frame's own origin asks nothing.
        {"https://accounts.google.com/", nullptr, D::deny},
        {"https://accounts.google.com/", "https://quillbay.kr", D::deny},
        {"https://www.quillbay.kr/", "https://quillbay.kr", D::ask},
    };
    for (const Case& c : cases) {
        PermissionRequest asked = request(K::geolocation, c.page);
        // The field is set only when there is a report, because absent and empty differ: no report
        // leaves the page's answer standing, while an empty one is no origin and denies.
        if (c.reported) asked.reportedOrigin = c.reported;
        EXPECT_EQ(decidePermission(asked, start, kInApp, answers), c.expected)
            << c.page << " reported " << (c.reported ? c.reported : "nothing");
    }
}

TEST(SitePermissions, QuestionNamesTheHostAndWhatIsAsked) {
    const std::pair<K, const char*> cases[] = {
        {K::notifications, "127.0.0.1에서 알림을 보내려고 합니다."},
        {K::geolocation, "127.0.0.1에서 현재 위치를 확인하려고 합니다."},
        {K::camera, "127.0.0.1에서 카메라를 사용하려고 합니다."},
        {K::microphone, "127.0.0.1에서 마이크를 사용하려고 합니다."},
        {K::cameraAndMicrophone, "127.0.0.1에서 카메라와 마이크를 사용하려고 합니다."},
        {K::clipboardRead, "127.0.0.1에서 클립보드의 내용을 읽으려고 합니다."},
    };
    for (const auto& [kind, text] : cases) {
        // The host is passed as bare text and appears unchanged at the start of the message. The
        // informative text is the same for all kinds.
        const PermissionQuestion question = permissionQuestion(kind, "127.0.0.1");
        EXPECT_EQ(question.messageText, text);
        EXPECT_EQ(question.informativeText, "선택은 기억됩니다. 퀼베이 메뉴의 사이트 권한 초기화로 지울 수 있습니다.");
    }
}

TEST(SitePermissions, StorePathFollowsTheDataHome) {
    using Env = std::map<std::string, std::string>;
    // XDG_DATA_HOME counts only as an absolute path. When it is relative, empty or unset, the path
    // falls back to .local/share under HOME, and a HOME that is missing or relative gives no path
    // at all.
    const std::pair<Env, std::optional<std::string>> cases[] = {
        {{{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}}, "/d/quillbay/site-permissions.json"},
        {{{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}}, "/h/.local/share/quillbay/site-permissions.json"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/.local/share/quillbay/site-permissions.json"},
        {{{"HOME", "/h"}}, "/h/.local/share/quillbay/site-permissions.json"},
        {{{"HOME", "h"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [env, expected] : cases) EXPECT_EQ(sitePermissionsPath(env), expected);
}

TEST(SitePermissions, StoreTextRoundTrips) {
    SitePermissionAnswers answers;
    rememberAnswer(answers, "https://quillbay.kr", K::notifications, kAllow);
    rememberAnswer(answers, "https://quillbay.kr", K::cameraAndMicrophone, kDeny);
    rememberAnswer(answers, "http://127.0.0.1:8000", K::clipboardRead, kAllow);
    rememberAnswer(answers, "http://127.0.0.1:8000", K::geolocation, kDeny);
    const std::string text = formatSitePermissions(answers);
    // The combined answer written above goes through the text as well, so this equality also
    // requires both of its halves to survive.
    EXPECT_EQ(parseSitePermissions(text), answers);
    // This pins the spelling in the stored text, including the single space after the colon.
    // Changing the key or the word would make files already written lose their answers.
    EXPECT_NE(text.find("\"clipboard-read\": \"allow\""), std::string::npos) << text;
    // An empty store must still format to text that parses.
    EXPECT_EQ(parseSitePermissions(formatSitePermissions({})), SitePermissionAnswers{});
}

TEST(SitePermissions, DamagedStoreReadsAsEmptyAndUnknownEntriesAreSkipped) {
    // The first seven texts are not a JSON object at all. The rest are well formed but hold no
    // usable entry, and an origin whose entries are all skipped must not remain as an empty one,
    // or empty() would be false. Answer words are case sensitive, and a key must already be in the
    // form permissionOrigin gives.
    const char* empty[] = {
        "",
        "{",
        "null",
        "[]",
        "\"allow\"",
        "{\"https://quillbay.kr\": {\"notifications\": \"allow\"",
        "\xff\xfe{}",
        "{\"https://quillbay.kr\": [\"allow\"]}",
        "{\"https://quillbay.kr\": {\"notifications\": true}}",
        "{\"https://quillbay.kr\": {\"notifications\": \"ALLOW\"}}",
        "{\"https://quillbay.kr\": {\"sensors\": \"allow\"}}",
        "{\"HTTPS://QUILLBAY.KR\": {\"notifications\": \"allow\"}}",  // not a form this app writes
        "{\"https://quillbay.kr/page\": {\"notifications\": \"allow\"}}",
        "{\"quillbay.kr\": {\"notifications\": \"allow\"}}",
    };
    for (const char* text : empty) EXPECT_TRUE(parseSitePermissions(text).empty()) << text;

    // Bad entries are dropped one at a time: the unknown kind, the number in place of an answer
    // and the version member, which is no object, disappear. One answer for each of the two
    // origins remains.
    const SitePermissionAnswers mixed = parseSitePermissions(
        R"({"https://quillbay.kr": {"notifications": "deny", "sensors": "allow", "geolocation": 1},
            "version": 3, "http://127.0.0.1:8000": {"camera": "allow"}})");
    SitePermissionAnswers expected;
    rememberAnswer(expected, "https://quillbay.kr", K::notifications, kDeny);
    rememberAnswer(expected, "http://127.0.0.1:8000", K::camera, kAllow);
    EXPECT_EQ(mixed, expected);
}

TEST(SitePermissions, ForgettingIsAskedWithCancelAsTheDefault) {
    const Alert alert = forgetSitePermissionsAlert();
    EXPECT_EQ(alert.messageText, "저장된 사이트 권한을 모두 지우시겠습니까?");
    EXPECT_EQ(alert.informativeText, "");
    // First on the right: 취소 | 지우기 on screen.
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"지우기", "취소"}));
    // The index counts from zero into the buttons above, so 1 is the cancel button, and confirming
    // without a choice keeps the answers.
    EXPECT_EQ(alert.defaultButton, std::optional<std::size_t>(1));
    // Only the first button's response clears the store. The second button and the two other codes
    // leave it alone, so an alert that ends in an unexpected way deletes nothing.
    struct Case {
        ModalResponse response;
        bool forgets;
    } cases[] = {{kAlertFirstButtonReturn, true}, {kAlertSecondButtonReturn, false}, {0, false}, {1002, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(forgetsSitePermissions(AlertResult{c.response, {}, false}), c.forgets) << c.response;
    }
}

}  // namespace
}  // namespace qb
