/*
 * A finished update check is turned into one of four outcomes from the transport error flag, the
 * body, the HTTP status and the running version. Each table row is run twice, as a manual and as
 * an automatic check, because the same facts lead to a dialog in one and to silence in the other.
 * An offer also carries the decoded feed and the chosen asset, which the second test examines. The
 * last test pins the up-to-date text and the user agent.
 */
#include <gtest/gtest.h>

#include "update/update_check.h"
#include "update/update_texts.h"

namespace qb {
namespace {

#if defined(__APPLE__)
constexpr const char* kAssetKey = "mac";
constexpr const char* kOtherKey = "linux";
#else
constexpr const char* kAssetKey = "linux";
constexpr const char* kOtherKey = "mac";
#endif

// The pieces are joined without JSON escaping, so the version must not contain quotes or
// backslashes. A null key leaves the asset out: version 9.0 then gives just {"version":"9.0"}.
std::string feedBody(const std::string& version, const char* assetKey) {
    std::string body = R"({"version":")" + version + R"(")";
    if (assetKey) body += std::string(R"(,")") + assetKey + R"(":{"url":"https://h.test/img","sha256":"ab"})";
    return body + "}";
}

TEST(UpdateCheckDecision, CompletionTable) {
    struct Case {
        const char* name;
        bool transportError;
        std::optional<std::string> body;
        std::optional<long> status;
        CheckOutcome manual;
        CheckOutcome automatic;
    };
    using O = CheckOutcome;
    const std::string newer = feedBody("1.4.0", kAssetKey);
    // Failures are settled before versions are compared: a feed without a usable asset gives the
    // failure dialog even when its version is older than the running one. A transport error wins
    // over a readable body. Of the statuses tried only 200 passes, yet a missing status is
    // accepted as long as there is a body. Versions compare by number, so 1.3 equals 1.3.0. In the
    // oversized case the padding is blanks, which JSON permits after the object, so size alone
    // makes it fail.
    const Case cases[] = {
        {"transport error", true, newer, 200, O::failureDialog, O::nothing},
        {"no body", false, std::nullopt, 200, O::failureDialog, O::nothing},
        {"no body, no response", false, std::nullopt, std::nullopt, O::failureDialog, O::nothing},
        {"status 204", false, newer, 204, O::failureDialog, O::nothing},
        {"status 304", false, newer, 304, O::failureDialog, O::nothing},
        {"status 500", false, newer, 500, O::failureDialog, O::nothing},
        {"status 404", false, newer, 404, O::failureDialog, O::nothing},
        {"not a feed", false, "<html></html>", 200, O::failureDialog, O::nothing},
        {"empty body", false, "", 200, O::failureDialog, O::nothing},
        {"newer, but a body over 1 MiB", false, newer + std::string(std::size_t{1} << 20, ' '), 200, O::failureDialog,
         O::nothing},
        {"no asset, newer", false, feedBody("9.0", nullptr), 200, O::failureDialog, O::nothing},
        {"no asset, older", false, feedBody("0.1", nullptr), 200, O::failureDialog, O::nothing},
        {"only the other platform's asset", false, feedBody("9.0", kOtherKey), 200, O::failureDialog, O::nothing},
        {"newer", false, newer, 200, O::offer, O::offer},
        {"newer without HTTP status", false, newer, std::nullopt, O::offer, O::offer},
        {"equal", false, feedBody("1.3.0", kAssetKey), 200, O::upToDateDialog, O::nothing},
        {"equal with trailing zero", false, feedBody("1.3", kAssetKey), 200, O::upToDateDialog, O::nothing},
        {"older", false, feedBody("1.2.9", kAssetKey), 200, O::upToDateDialog, O::nothing},
        {"older without HTTP status", false, feedBody("1.2.9", kAssetKey), std::nullopt, O::upToDateDialog, O::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An automatic check may only offer or stay silent, so every dialog in the manual column
        // faces nothing in the automatic one.
        for (bool manual : {true, false}) {
            const CheckDecision decision =
                decideCheckOutcome(c.transportError, c.body, c.status, "1.3.0", manual, kLinuxUpdateTarget);
            const CheckOutcome expected = manual ? c.manual : c.automatic;
            EXPECT_EQ(decision.outcome, expected) << (manual ? "manual" : "automatic");
            // Feed and asset are filled exactly when the outcome is an offer, so a caller must
            // look at the outcome before dereferencing either.
            EXPECT_EQ(decision.feed.has_value(), expected == O::offer);
            EXPECT_EQ(decision.asset.has_value(), expected == O::offer);
        }
    }
}

TEST(UpdateCheckDecision, OfferCarriesTheFeedAndThisBuildsAsset) {
    const std::string body = R"({"version":"2.0","notes":"n","mac":{"url":"https://h.test/Q.dmg","sha256":"aa"},)"
                             R"("linux":{"url":"https://h.test/Q.tar.gz","sha256":"bb"}})";
    // Running version 0 makes the feed's 2.0 newer, and the check is automatic, so the offer
    // cannot come from manual handling.
    const CheckDecision decision = decideCheckOutcome(false, body, 200, "0", false, kLinuxUpdateTarget);
    ASSERT_EQ(decision.outcome, CheckOutcome::offer);
    // Both optionals are dereferenced below, so the test has to end here if either is empty.
    ASSERT_TRUE(decision.feed && decision.asset);
    EXPECT_EQ(decision.feed, decodeUpdateFeed(body));
    EXPECT_EQ(decision.asset, targetAsset(*decision.feed, kLinuxUpdateTarget));
#if defined(__APPLE__)
    EXPECT_EQ(decision.asset->url, "https://h.test/Q.dmg");
#else
    EXPECT_EQ(decision.asset->url, "https://h.test/Q.tar.gz");
#endif
}

TEST(UpdateCheckDecision, TextsAndUserAgent) {
    // The escaped bytes are the UTF-8 form of the dash that the next expectation writes directly.
    // The space after them also ends the last hex escape.
    EXPECT_EQ(upToDateText("1.3.0"), "퀼베이 1.3.0 \xE2\x80\x94 지금 쓰고 계신 버전이 가장 최신입니다.");
    EXPECT_EQ(upToDateText("0"), "퀼베이 0 — 지금 쓰고 계신 버전이 가장 최신입니다.");
    EXPECT_EQ(feedUserAgent("1.3.0", kMacUpdateTarget), "QuillbayDesktop/1.3.0 (mac)");
    EXPECT_EQ(feedUserAgent("0", kLinuxUpdateTarget), "QuillbayDesktop/0 (linux)");
}

}  // namespace
}  // namespace qb
