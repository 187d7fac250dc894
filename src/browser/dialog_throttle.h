#pragma once

// Keeps a page that opens script dialogs one after another from holding the
// user: from the second dialog that follows closely on the previous one, the
// dialog offers to stop the page's dialogs; once the user accepts, the page's
// further dialogs are answered as cancelled without showing, until the window
// shows another page. Pure; one per window.

#include <cstdint>

namespace qb {

struct DialogDecision {
    bool answerAsCancelled = false;  // show nothing, answer as the cancel button would
    bool offerSuppression = false;   // show the check box that stops the page's dialogs
};

class DialogThrottle {
public:
    // How long after a dialog ended the next one counts as following closely.
    static constexpr double kCloseFollowSeconds = 3;

    DialogDecision dialogRequested() const;
    // The dialog ended; `suppress` when the user ticked the check box. Returns
    // the token to hand to closeFollowOver kCloseFollowSeconds later.
    std::uint64_t dialogEnded(bool suppress);
    // Only the token of the latest ended dialog counts.
    void closeFollowOver(std::uint64_t token);
    // The window shows another page: its dialogs start afresh.
    void pageChanged();

private:
    bool suppressed_ = false;
    bool recentlyEnded_ = false;
    std::uint64_t lastToken_ = 0;
};

}  // namespace qb
