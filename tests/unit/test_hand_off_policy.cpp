/*
 * Checks the rules for handing a URL out of the browser. The scheme decides whether that happens
 * at once, after a question or not at all; a user action stays usable for five seconds; and a gate
 * spends each action once. activeUserAction and HandOffGate::take both work with action serials
 * where 0 means no action, so the result of the one suits the other.
 */
#include "browser/hand_off_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace qb {
namespace {

// Schemes are matched without regard to case. One that is on neither fixed list, such as ftp,
// leads to a question rather than a refusal, while a URL without a scheme is refused.
TEST(HandOffPolicy, KindFollowsTheScheme) {
    struct Case {
        const char* url;
        HandOffKind kind;
    } cases[] = {
        {"https://evil.test/", HandOffKind::withoutAsking},
        {"HTTP://evil.test/", HandOffKind::withoutAsking},
        {"mailto:help@quillbay.kr", HandOffKind::withoutAsking},
        {"tel:+82-2-1234-5678", HandOffKind::withoutAsking},
        {"javascript:alert(1)", HandOffKind::never},
        {"JavaScript:alert(1)", HandOffKind::never},
        {"data:text/html,hi", HandOffKind::never},
        {"blob:https://quillbay.kr/0e4f", HandOffKind::never},
        {"about:blank", HandOffKind::never},
        {"view-source:https://quillbay.kr/", HandOffKind::never},
        {"file:///etc/passwd", HandOffKind::never},
        {"/relative/path", HandOffKind::never},
        {"x-custom://run?cmd=calc", HandOffKind::afterAsking},
        {"kakaotalk://inappbrowser", HandOffKind::afterAsking},
        {"ispmobile://TID=1", HandOffKind::afterAsking},
        {"intent://pay#Intent;scheme=x;end", HandOffKind::afterAsking},
        {"ftp://files.test/x", HandOffKind::afterAsking},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = Url::parse(c.url);
        // Must stop the test here, as the next line dereferences the result.
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(handOffKind(*url), c.kind);
    }
}

TEST(HandOffPolicy, AUserActionLastsAsTheBrowsersTransientActivation) {
    // Without the engine's gesture the time must be known, not lie ahead of now, and be at most 5
    // s old: 105.0 - 100.0 still counts, 105.01 doesn't. With the gesture the window is not
    // applied, so even 300 s later the serial comes back, but with no action yet the result is
    // still 0.
    struct Case {
        const char* name;
        std::uint64_t latest;
        std::optional<double> latestTime;
        double now;
        bool engineGesture;
        std::uint64_t expected;
    } cases[] = {
        {"the engine's own gesture", 3, 100.0, 100.2, true, 3},
        {"a script's timer of 1.5 s", 3, 100.0, 101.5, false, 3},
        {"just inside the window", 3, 100.0, 105.0, false, 3},
        {"past the window", 3, 100.0, 105.01, false, 0},
        {"long after", 3, 100.0, 400.0, false, 0},
        {"the engine's gesture outlives no window of ours", 3, 100.0, 400.0, true, 3},
        {"no action yet", 0, std::nullopt, 100.0, true, 0},
        {"no time known", 3, std::nullopt, 100.0, false, 0},
        {"a clock that went back", 3, 100.0, 99.0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(activeUserAction(c.latest, c.latestTime, c.now, c.engineGesture), c.expected);
    }
}

TEST(HandOffPolicy, GateLetsOneHandOffThroughPerUserAction) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> requests;  // user action serial of each request, in order
        std::vector<bool> granted;
    } cases[] = {
        {"no user action", {0, 0}, {false, false}},
        {"one action, a storm of requests", {1, 1, 1, 1}, {true, false, false, false}},
        {"each new action once", {1, 2, 2, 3}, {true, true, false, true}},
        {"an older action after a newer one", {5, 4}, {true, false}},
        {"none between actions", {1, 0, 2}, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The gate remembers what it granted, so each case needs its own. After 5 it refuses 4,
        // and a 0 in between is refused without blocking the 2 that follows.
        HandOffGate gate;
        std::vector<bool> granted;
        for (std::uint64_t action : c.requests) granted.push_back(gate.take(action));
        EXPECT_EQ(granted, c.granted);
    }
}

}  // namespace
}  // namespace qb
