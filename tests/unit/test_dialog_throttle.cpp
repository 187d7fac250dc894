/*
 * Plays short page histories against a DialogThrottle and checks whether the next dialog or print
 * request is let through. A dialog's end returns a token, and handing that token back later
 * reports that the quiet while after the dialog has passed. The tables cover plain ends, ends that
 * suppress further dialogs, outdated tokens and page changes. A last test shows that prints and
 * dialogs share this state.
 */
#include "browser/dialog_throttle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

// One step of a page's life and what the next dialog request must be told.
enum class Step { Request, EndPlain, EndSuppressing, CloseFollowOverLatest, CloseFollowOverStale, Navigate };

// An expected value of {false, true} means that the dialog is shown and offers the suppression
// box. {true, false} means that it is answered as cancelled without being shown.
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
        // Tokens from dialogEnded: latest belongs to the newest end, stale to the one before it.
        // After a single end stale is still 0.
        std::uint64_t latest = 0;
        std::uint64_t stale = 0;
        for (Step step : c.steps) {
            switch (step) {
            case Step::Request: throttle.dialogRequested(); break;
            case Step::EndPlain:
            case Step::EndSuppressing:
                // The old token has to be saved before the call overwrites it. With ends returning
                // A and then B, stale is A and latest is B, and handing back A must not end the
                // follow that B began.
                stale = latest;
                latest = throttle.dialogEnded(step == Step::EndSuppressing);
                break;
            case Step::CloseFollowOverLatest: throttle.closeFollowOver(latest); break;
            case Step::CloseFollowOverStale: throttle.closeFollowOver(stale); break;
            case Step::Navigate:
                // Keeps the old page's token as the outdated one. The next dialog end saves the
                // same value again, so a later stale step still carries a token from before the
                // navigation.
                stale = latest;
                throttle.pageChanged();
                break;
            }
        }
        // The request under test comes after the listed steps, so an empty list checks a page's
        // very first dialog.
        const DialogDecision decision = throttle.dialogRequested();
        EXPECT_EQ(decision.answerAsCancelled, c.expected.answerAsCancelled);
        EXPECT_EQ(decision.offerSuppression, c.expected.offerSuppression);
    }
}

TEST(DialogThrottle, APagesPrintNeedsAUserActionAfterTheFirst) {
    // Each step: a print request with the user action it may spend (0 for
    // none), a page change, or the dialogs stopped by the check box.
    constexpr std::uint64_t kNavigate = ~std::uint64_t{0};
    constexpr std::uint64_t kStop = kNavigate - 1;
    struct Case {
        const char* name;
        std::vector<std::uint64_t> steps;
        std::vector<bool> shown;  // the answer to each print request, in order
    };
    // An action is spent by the print it accompanies, even when that print would have been free:
    // 1, 1 gives shown, then refused. Spending 5 also rules out the older 4. A page change lifts a
    // stop but does not bring back the free print, so 0, navigate, 0 ends refused.
    const Case cases[] = {
        {"a loop without a click", {0, 0, 0}, {true, false, false}},
        {"each click once", {1, 1, 2, 0, 3}, {true, false, true, false, true}},
        {"a click after the free one", {0, 4, 4, 0}, {true, true, false, false}},
        {"an older action after a newer one", {5, 4}, {true, false}},
        {"a page that reloads itself gets no new free one", {0, kNavigate, 0}, {true, false}},
        {"a new page may print with a click", {0, kNavigate, 0, 1}, {true, false, true}},
        {"stopped dialogs stop prints, even with a click", {kStop, 1, 0}, {false, false}},
        {"a new page starts the dialogs again", {kStop, 1, kNavigate, 2}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogThrottle throttle;
        // Only print requests add an answer, so this is shorter than steps when a case holds
        // markers: stop, 1, navigate, 2 yields two answers.
        std::vector<bool> shown;
        for (std::uint64_t step : c.steps) {
            if (step == kNavigate) {
                throttle.pageChanged();
            } else if (step == kStop) {
                throttle.dialogEnded(true);
            } else {
                shown.push_back(throttle.printRequested(step));
            }
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(DialogThrottle, APrintDialogCountsAsThePagesDialog) {
    DialogThrottle throttle;
    ASSERT_TRUE(throttle.printRequested(0));
    const std::uint64_t token = throttle.dialogEnded(false);
    // The print's end opened the follow, so an ordinary dialog right after it offers the box. This
    // request does not outdate the token, which still closes the follow below.
    EXPECT_TRUE(throttle.dialogRequested().offerSuppression);
    throttle.closeFollowOver(token);
    EXPECT_FALSE(throttle.dialogRequested().offerSuppression);
}

}  // namespace
}  // namespace qb
