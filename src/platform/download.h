#pragma once

// What the core needs of the engine's downloads, of the files they are
// written to, and of the window's download bars. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace qb {

class WebView;

// How a download ended, as the engine tells it.
enum class DownloadEnd {
    finished,     // every byte is in the destination
    cancelled,    // by cancel() or the user
    failed,       // the transfer or the destination failed
    processGone,  // the process that ran it died; nothing more comes of it
};

// One download the engine runs.
class Download {
public:
    struct Handlers {
        // The server's name is known: answers the file to write (one the app
        // has just created for it), or nothing to cancel the download.
        std::function<std::optional<std::string>(const std::string& suggestedName)> decideDestination;
        // More bytes arrived; the fraction done when the length is known.
        std::function<void(std::optional<double> fraction)> progressed;
        // Runs exactly once; afterwards the download calls nothing and does
        // nothing when called. The download may be released inside it.
        std::function<void(DownloadEnd end)> ended;
    };

    // A download that has not ended is cancelled.
    virtual ~Download() = default;
    virtual void setHandlers(Handlers handlers) = 0;
    // What the page asked for, as the view knew it when the download started.
    virtual const DownloadRequest& request() const = 0;
    // The view it came from; nullptr once that view is gone.
    virtual WebView* webView() const = 0;
    // Ends the download as cancelled (possibly later); nothing once it has ended.
    virtual void cancel() = 0;
};

// Keeps a temporary file marked as in use by this process: a later start of
// the app removes only temporary files nobody holds. Released when destroyed.
class FileHold {
public:
    virtual ~FileHold() = default;
};

// The download folder's files, beyond what FileManager does.
class DownloadFiles {
public:
    virtual ~DownloadFiles() = default;
    // Creates `path` as a new empty file, never over anything (a link
    // included), and holds it; nothing when it cannot.
    virtual std::unique_ptr<FileHold> createHeld(const std::string& path) = 0;
    // Holds the file now at `path`, wherever it is renamed to; nothing when there is none.
    virtual std::unique_ptr<FileHold> hold(const std::string& path) = 0;
    // Makes the folder and its parents (private to the user) when missing;
    // true when a folder is there afterwards.
    virtual bool makeFolder(const std::string& path) = 0;
    // Whether anything has the name, a dangling link included.
    virtual bool nameTaken(const std::string& path) const = 0;
    // The names in a folder; none when it cannot be read.
    virtual std::vector<std::string> namesInFolder(const std::string& folder) const = 0;
    // Removes the regular file unless a process holds it; true when removed.
    virtual bool removeUnlessHeld(const std::string& path) = 0;
};

// A running download's row on its window: its text, a progress bar and a
// cancel button. The row leaves the window when destroyed.
class DownloadRow {
public:
    virtual ~DownloadRow() = default;
    // The fraction done, or nothing to show activity.
    virtual void setProgress(std::optional<double> fraction) = 0;
};

// What the end message of a download says and offers.
struct DownloadMessage {
    enum class Kind { finished, failed, cancelled };
    Kind kind = Kind::failed;
    std::string text;
    std::string path;  // the saved file, shown as the text's tooltip; empty unless finished
};

// The buttons of a finished download's message and of the list.
enum class DownloadButton { openFile, openFolder };

// A message on the window; it leaves the window when destroyed.
class DownloadMessageView {
public:
    virtual ~DownloadMessageView() = default;
    // Nothing on the machine opened the file or its folder: the message says so.
    virtual void reportNoProgram() = 0;
    // Whether the pointer rests on the window's messages: the user may be reading them.
    virtual bool pointerOver() const { return false; }
};

// The window's download bars: progress rows above the page, and end messages
// over the bottom of the page, which never move it.
class DownloadBarView {
public:
    virtual ~DownloadBarView() = default;
    virtual std::unique_ptr<DownloadRow> addRow(const std::string& text, std::function<void()> cancel) = 0;
    // A finished download's message offers its file and folder (`chosen`);
    // `closed` runs when the user closes it. Neither runs after the view is destroyed.
    virtual std::unique_ptr<DownloadMessageView> showMessage(const DownloadMessage& message,
                                                             std::function<void(DownloadButton)> chosen,
                                                             std::function<void()> closed) = 0;
};

// One line of the list of this session's downloads.
struct DownloadListItem {
    std::string name;
    std::string state;   // as the list says it
    bool saved = false;  // offers 열기 and 폴더 열기
    bool operator==(const DownloadListItem&) const = default;
};

}  // namespace qb
