#include "browser/dialog_throttle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

// One step of a page's life and what the next dialog request must be told.
enum class Step { Request, EndPlain, EndSuppressing, CloseFollowOverLatest, CloseFollowOverStale, Navigate };

struct ThrottleCase {
    std::string name;
    std::vector<Step> steps;  // applied in order before the final request
    DialogDecision expected;
};

TEST(DialogThrottle, DecidesFromThePagesDialogHistory) {
    const std::vector<ThrottleCase> cases = {
        {"first dialog of a page", {}, {false, false}},
        {"second dialog right after the first", {Step::Request, Step::EndPlain}, {false, true}},
        {"second dialog after a quiet while",
         {Step::Request, Step::EndPlain, Step::CloseFollowOverLatest},
         {false, false}},
        {"a stale timer does not end the close follow",
         {Step::Request, Step::EndPlain, Step::Request, Step::EndPlain, Step::CloseFollowOverStale},
         {false, true}},
        {"after the box was ticked",
         {Step::Request, Step::EndPlain, Step::Request, Step::EndSuppressing},
         {true, false}},
        {"suppression outlasts the quiet while",
         {Step::Request, Step::EndSuppressing, Step::CloseFollowOverLatest},
         {true, false}},
        {"a new page shows dialogs again", {Step::Request, Step::EndSuppressing, Step::Navigate}, {false, false}},
        {"a new page forgets the close follow", {Step::Request, Step::EndPlain, Step::Navigate}, {false, false}},
        {"an old page's timer cannot touch the new page",
         {Step::Request, Step::EndPlain, Step::Navigate, Step::Request, Step::EndPlain, Step::CloseFollowOverStale},
         {false, true}},
    };
    for (const ThrottleCase& c : cases) {
        SCOPED_TRACE(c.name);
        DialogThrottle throttle;
        std::uint64_t latest = 0;
        std::uint64_t stale = 0;
        for (Step step : c.steps) {
            switch (step) {
            case Step::Request: throttle.dialogRequested(); break;
            case Step::EndPlain:
            case Step::EndSuppressing:
                stale = latest;
                latest = throttle.dialogEnded(step == Step::EndSuppressing);
                break;
            case Step::CloseFollowOverLatest: throttle.closeFollowOver(latest); break;
            case Step::CloseFollowOverStale: throttle.closeFollowOver(stale); break;
            case Step::Navigate:
                stale = latest;
                throttle.pageChanged();
                break;
            }
        }
        const DialogDecision decision = throttle.dialogRequested();
        EXPECT_EQ(decision.answerAsCancelled, c.expected.answerAsCancelled);
        EXPECT_EQ(decision.offerSuppression, c.expected.offerSuppression);
    }
}

}  // namespace
}  // namespace qb
