#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "update/update_feed.h"

namespace qb {

// The platform token of the feed request's User-Agent: "mac" or "linux".
std::string_view userAgentPlatformToken();
// "QuillbayDesktop/<current> (<platform>)".
std::string feedUserAgent(std::string_view current, std::string_view platformToken = userAgentPlatformToken());

inline constexpr double kFeedTimeout = 15.0;

enum class CheckOutcome { failureDialog, nothing, offer, upToDateDialog };

struct CheckDecision {
    CheckOutcome outcome = CheckOutcome::nothing;
    std::optional<UpdateFeed> feed;  // set for `offer`
    std::optional<Asset> asset;      // this build's asset, set for `offer`
};

// What follows a finished feed request. `httpStatus` is absent for a response
// that is not HTTP (a file URL) and for no response at all.
CheckDecision decideCheckOutcome(bool transportError, const std::optional<std::string>& body,
                                 std::optional<long> httpStatus, std::string_view current, bool manual);

inline constexpr std::string_view kCheckFailureTitle = "업데이트 정보를 가져오지 못했습니다";
inline constexpr std::string_view kCheckFailureText = "인터넷 연결을 확인한 뒤 다시 시도해 주세요.";
inline constexpr std::string_view kUpToDateTitle = "최신 버전입니다";
std::string upToDateText(std::string_view current);

}  // namespace qb
