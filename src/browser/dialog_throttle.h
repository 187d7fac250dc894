#pragma once

// Keeps a page that opens script dialogs one after another from holding the
// user: from the second dialog that follows closely on the previous one, the
// dialog offers to stop the page's dialogs; once the user accepts, the page's
// further dialogs are answered as cancelled without showing, until the window
// shows another page. A page's print dialog counts as one of its dialogs,
// and after the window's first it shows only for a user action. Pure; one
// per window.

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
    // The page's window.print(): true to show the print dialog, once per user
    // action (`userAction` its serial, 0 for none), and for the window's first
    // print without one; never while the page's dialogs are stopped. A shown
    // print dialog ends with dialogEnded like any other.
    bool printRequested(std::uint64_t userAction);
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
    std::uint64_t lastPrintAction_ = 0;
    // Not reset by another page: a page that reloads itself gets no second
    // print without a user action.
    bool printed_ = false;
};

}  // namespace qb
