/*
 * Turns a finished feed request into a decision and builds the texts that carry the version.
 * decideCheckOutcome tests transport, status, parsing and asset in that order, and compares
 * versions last. Whichever of the first four fails, a manual check ends in a failure dialog and an
 * automatic one in nothing.
 */
#include "update/update_check.h"
#include "update/updater.h"

namespace qb {

std::string_view userAgentPlatformToken() {
#if defined(__APPLE__)
    return "mac";
#else
    return "linux";
#endif
}

// With current "1.2.0" and the token "linux" this gives "QuillbayDesktop/1.2.0 (linux)".
std::string feedUserAgent(std::string_view current, std::string_view platformToken) {
    std::string agent = "QuillbayDesktop/";
    agent.append(current).append(" (").append(platformToken).append(")");
    return agent;
}

CheckDecision decideCheckOutcome(bool transportError, const std::optional<std::string>& body,
                                 std::optional<long> httpStatus, std::string_view current, bool manual) {
    // Only a manual check tells the user why nothing follows.
    const CheckDecision failed{manual ? CheckOutcome::failureDialog : CheckOutcome::nothing, {}, {}};
    if (transportError || !body) return failed;
    // A missing status is no failure, but a present one must be exactly 200, so 204 fails too.
    if (httpStatus && *httpStatus != 200) return failed;
    std::optional<UpdateFeed> feed = decodeUpdateFeed(*body);
    if (!feed) return failed;
    // A feed without this build's asset is a failed check, newer or not.
    const std::optional<Asset> asset = platformAsset(*feed);
    if (!asset) return failed;
    if (Updater::isNewer(feed->version, current)) return CheckDecision{CheckOutcome::offer, std::move(feed), asset};
    return CheckDecision{manual ? CheckOutcome::upToDateDialog : CheckOutcome::nothing, {}, {}};
}

std::string upToDateText(std::string_view current) {
    std::string text = "퀼베이 ";
    text.append(current).append(" — 지금 쓰고 계신 버전이 가장 최신입니다.");
    return text;
}

}  // namespace qb
