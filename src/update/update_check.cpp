#include "update/update_check.h"

#include "update/updater.h"

namespace qb {

void Updater::check(bool manual) {
    // No check, and no word about it, while an update is under way.
    if (busy) return;
    const HTTPRequest request{feedURL,
                              CachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
                              kFeedTimeout,
                              {{"User-Agent", feedUserAgent(current())}}};
    // The session's thread only posts; it must not touch the updater.
    MainQueue& mainQueue = platform_.mainQueue;
    platform_.httpSession.dataTask(request, [this, &mainQueue, manual](std::optional<std::string> body,
                                                                       std::optional<URLResponse> response,
                                                                       std::optional<std::string> error) {
        mainQueue.async([this, manual, body = std::move(body), response, error = std::move(error)]() mutable {
            checkCompleted(std::move(body), response, std::move(error), manual);
        });
    });
}

void Updater::checkCompleted(std::optional<std::string> body, std::optional<URLResponse> response,
                             std::optional<std::string> error, bool manual) {
    // A file URL's response has no status and counts as a plain answer.
    const std::optional<long> httpStatus =
        response && response->isHTTP ? std::optional<long>(response->statusCode) : std::nullopt;
    CheckDecision decision = decideCheckOutcome(error.has_value(), body, httpStatus, current(), manual);
    switch (decision.outcome) {
    case CheckOutcome::failureDialog:
        alert(kCheckFailureTitle, kCheckFailureText);
        break;
    case CheckOutcome::offer:
        offer(*decision.feed, *decision.asset);
        break;
    case CheckOutcome::upToDateDialog:
        alert(kUpToDateTitle, upToDateText(current()));
        break;
    case CheckOutcome::nothing:
        break;
    }
}

void Updater::alert(std::string_view title, std::string_view text) {
    platform_.application.runModal(Alert{std::string(title), std::string(text), {}, std::nullopt});
}

}  // namespace qb
