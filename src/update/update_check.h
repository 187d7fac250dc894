#pragma once

// What follows a finished feed request, and how the request introduces itself.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"
#include "update/update_feed.h"
#include "update/update_target.h"

namespace qb {

inline constexpr double kFeedTimeout = 15.0;
// A feed is a few hundred bytes; a longer body is refused as a failed check.
inline constexpr std::size_t kMaxFeedBytes = std::size_t{1} << 20;

// Only a URL with an explicit http, https or file scheme is fetched: without
// one, the transfer would guess plain HTTP.
bool isFetchableFeedURL(const Url& url);

// "QuillbayDesktop/<current> (<platform>)".
std::string feedUserAgent(std::string_view current, const UpdateTarget& target);

enum class CheckOutcome { failureDialog, nothing, offer, upToDateDialog };

struct CheckDecision {
    CheckOutcome outcome = CheckOutcome::nothing;
    std::optional<UpdateFeed> feed;  // set for `offer`
    std::optional<Asset> asset;      // the target's asset, set for `offer`
};

// `httpStatus` is absent for a response that is not HTTP (a file URL) and
// for no response at all.
CheckDecision decideCheckOutcome(bool transportError, const std::optional<std::string>& body,
                                 std::optional<long> httpStatus, std::string_view current, bool manual,
                                 const UpdateTarget& target);

}  // namespace qb
