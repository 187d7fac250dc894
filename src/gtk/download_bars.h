#pragma once

// The slim rows a window shows about its downloads, above its page: one per
// running download with its progress, and one message when a download ends.
// Main thread only.

#include <webkit2/webkit2.h>

#include <string>

namespace qb::gtk {

// How a download ended, as the window tells it.
struct DownloadOutcome {
    enum class Kind { finished, failed, cancelled };
    Kind kind = Kind::failed;
    std::string fileName;  // the name shown: the saved file's, or the one it would have had
    std::string path;      // the saved file; empty unless finished
};

// The box above `view`'s page that holds its window's download rows, made on
// first use; nullptr when the view is not in a window's content.
GtkWidget* downloadArea(WebKitWebView* view);

// A running download's row: its text, a progress bar and a cancel button. The
// caller keeps the returned widgets; the row leaves the window when destroyed.
struct ProgressRow {
    GtkWidget* row = nullptr;
    GtkWidget* label = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* cancel = nullptr;
};
ProgressRow newProgressRow(const std::string& text);

// What the window's message says of how a download ended.
std::string downloadOutcomeText(const DownloadOutcome& outcome);

// Opens the saved file in its default program, or shows it in its folder, as
// the message's buttons do; for the desktop notification, which has no window
// to report a failure on.
void openDownloadedItem(const std::string& path, bool inFolder);

// The message on `view`'s window that says how a download ended; a finished
// one offers to open the file and its folder. Nothing when the view is no
// longer in a window.
void showDownloadMessage(WebKitWebView* view, const DownloadOutcome& outcome);

}  // namespace qb::gtk
