/*
 * Judges a finished feed request and builds the request's user agent. decideCheckOutcome turns
 * away transport errors, oversized bodies and bad statuses before parsing, then needs a readable
 * feed with this target's asset, and only then compares versions. A failure at any of these steps
 * gives the same result, which depends only on whether the check was manual.
 */
#include "update/update_check.h"

#include "platform/ascii.h"
#include "update/version_compare.h"

namespace qb {

bool isFetchableFeedURL(const Url& url) {
    const std::string scheme = asciiLowercased(url.scheme());
    return scheme == "http" || scheme == "https" || scheme == "file";
}

std::string feedUserAgent(std::string_view current, const UpdateTarget& target) {
    std::string agent = "QuillbayDesktop/";
    agent.append(current).append(" (").append(target.userAgentPlatform).append(")");
    return agent;
}

CheckDecision decideCheckOutcome(bool transportError, const std::optional<std::string>& body,
                                 std::optional<long> httpStatus, std::string_view current, bool manual,
                                 const UpdateTarget& target) {
    // Only a manual check tells the user why nothing follows.
    const CheckDecision failed{manual ? CheckOutcome::failureDialog : CheckOutcome::nothing, {}, {}};
    // A body of exactly kMaxFeedBytes still passes; one byte more fails before the parser sees it.
    if (transportError || !body || body->size() > kMaxFeedBytes) return failed;
    if (httpStatus && *httpStatus != 200) return failed;
    std::optional<UpdateFeed> feed = decodeUpdateFeed(*body);
    if (!feed) return failed;
    // A feed without this build's asset is a failed check, newer or not.
    const std::optional<Asset> asset = targetAsset(*feed, target);
    if (!asset) return failed;
    // asset is its own copy, so moving the feed out leaves it intact.
    if (isNewer(feed->version, current)) return CheckDecision{CheckOutcome::offer, std::move(feed), asset};
    return CheckDecision{manual ? CheckOutcome::upToDateDialog : CheckOutcome::nothing, {}, {}};
}

}  // namespace qb
