/*
 * Runs a page's download from the engine's start signal to its end message. started finds the
 * window and asks for a policy; accept adds a line to session_ and installs handlers, through
 * which decideDestination creates a hidden temporary file, progressed takes hold of the engine's
 * stream, and ended moves the file into place or removes it. running_ owns the live entries, which
 * handlers look up by id. session_ is only appended to, so an entry's stored index stays right.
 * Callbacks given to the browser, the notifications and the list check alive_ first, since they
 * may outlive this object.
 */
#include "browser/downloads.h"

#include <algorithm>
#include <random>
#include <utility>

#include "browser/browser_window.h"
#include "browser/download_naming.h"
#include "browser/download_policy.h"

namespace qb {

namespace {

constexpr int kMoveAttempts = 8;
// Six characters out of 62 give about 57 billion tokens, so a clash is rare and 16 failures in a
// row mostly mean that the folder takes no new file.
constexpr int kTokenAttempts = 16;

std::string randomToken() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The name only has to be fresh; the exclusive create sees to the rest.
    static std::mt19937 generator{std::random_device{}()};
    // Both bounds are inclusive and sizeof counts the closing zero byte: 62 characters make 63
    // bytes, so the last index is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string token;
    for (std::size_t i = 0; i < kTemporaryTokenLength; ++i) token += kAlphabet[pick(generator)];
    return token;
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return (folder.ends_with('/') ? folder : folder + "/") + name;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is returned.
std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string folderName(const std::string& path) {
    const std::string folder = path.substr(0, path.find_last_of('/'));
    // "/home/me/Downloads/a.pdf" gives "Downloads"; "/a.pdf" leaves an empty folder part and gives
    // "/".
    return folder.empty() ? "/" : baseName(folder);
}

// For a download that ended before the server suggested a name: the address's last part.
std::string nameFromAddress(const std::optional<Url>& url) {
    if (!url) return std::string(kDefaultDownloadName);
    // An address ending in '/' has an empty last part, which safeDownloadName turns into the
    // default name.
    return safeDownloadName(baseName(url->path()));
}

std::string messageText(DownloadMessage::Kind kind, const std::string& name, const std::string& path) {
    switch (kind) {
    case DownloadMessage::Kind::finished: return downloadFinishedText(name, folderName(path));
    case DownloadMessage::Kind::failed: return downloadFailedText(name);
    case DownloadMessage::Kind::cancelled: return downloadCancelledText(name);
    }
    return {};
}

std::string_view stateText(Downloads::Record::State state) {
    switch (state) {
    case Downloads::Record::State::running: return kDownloadRunningState;
    case Downloads::Record::State::finished: return kDownloadFinishedState;
    case Downloads::Record::State::failed: return kDownloadFailedState;
    case Downloads::Record::State::cancelled: return kDownloadCancelledState;
    }
    return {};
}

}  // namespace

// What one running download owns. hold doubles as state: once set, temporaryPath names a file this
// download created and may move or delete; while it is empty, nothing on disk is touched.
struct Downloads::Entry {
    std::uint64_t id = 0;
    std::unique_ptr<Download> download;
    std::weak_ptr<Browser> browser;
    // An index, so it stays valid as session_ grows.
    std::size_t record = 0;  // its line in session_
    std::string folder;
    std::string name;  // the safe name, before it is made unique
    std::string temporaryPath;
    std::unique_ptr<FileHold> hold;        // the temporary file, from its creation
    std::unique_ptr<FileHold> streamHold;  // the engine's stream beside it, once it exists
    // No temporary file could be created; ended then reports even a cancelled end as a failure.
    bool destinationFailed = false;
    // Stays empty when the window is gone or has no download bar.
    std::unique_ptr<DownloadRow> row;
    // Set by moveIntoPlace on success, and empty for any other outcome.
    std::string savedPath;
};

Downloads::Downloads(Platform& platform) : platform_(platform) {}

Downloads::~Downloads() {
    *alive_ = false;
    // Moved out first, so that find sees an empty list should anything reach it during the
    // teardown.
    auto running = std::move(running_);
    for (auto& entry : running) {
        // Nothing of it may call back while it goes.
        entry->download->setHandlers({});
        entry->download.reset();
        entry->row.reset();
        removeTemporaryFiles(*entry);
    }
}

// --- the decision ------------------------------------------------------------

void Downloads::started(std::unique_ptr<Download> download) {
    WebView* view = download->webView();
    std::shared_ptr<Browser> browser = view && browserForView ? browserForView(*view) : nullptr;
    // Only a page's download, and only one its window lets through.
    if (!browser) return;
    // Allowances are recorded only for requests with an address, so the empty text used for a
    // missing one is not expected to match.
    const std::string url = download->request().url ? download->request().url->absoluteString() : "";
    // Windows gone since take their allowances with them.
    std::erase_if(allowed_, [](const Allowed& a) { return a.window.expired(); });
    auto allowed = std::find_if(allowed_.begin(), allowed_.end(),
                                [&](const Allowed& a) { return a.window.lock() == browser && a.url == url; });
    if (allowed != allowed_.end()) {
        // An allowance is good for one download: the restarted one passes without a question, and
        // a later one at the same address is judged again.
        allowed_.erase(allowed);
        accept(std::move(download), browser);
        return;
    }
    // The answer may come now or after the window's question; meanwhile the
    // download does not run, and it starts again once allowed.
    struct Pending {
        // True while decideDownload is still on the stack; it tells the callback whether the
        // answer came at once or later.
        bool inCall = true;
        std::optional<DownloadPolicy> now;
    };
    // Shared, because the callback can run after started has returned.
    auto pending = std::make_shared<Pending>();
    std::weak_ptr<Browser> weakBrowser = browser;
    const DownloadRequest request = download->request();
    // The download object stays with this call. Answered at once, it goes on to decided; otherwise
    // it is destroyed when started returns, and only a copy of its request lives on in the
    // callback.
    browser->decideDownload(
        request, [this, alive = std::weak_ptr<bool>(alive_), pending, weakBrowser, request](DownloadPolicy policy) {
            if (pending->inCall) {
                pending->now = policy;
                return;
            }
            auto browser = weakBrowser.lock();
            if (alive.expired() || !browser || policy != DownloadPolicy::Save || !request.url) return;
            // Recorded before the download is started again, because the new one comes back
            // through started, which looks for this allowance.
            allowed_.push_back({browser, request.url->absoluteString()});
            browser->web().download(*request.url);
        });
    pending->inCall = false;
    if (pending->now) decided(std::move(download), browser, *pending->now);
}

void Downloads::decided(std::unique_ptr<Download> download, const std::shared_ptr<Browser>& browser,
                        DownloadPolicy policy) {
    // With any other policy the download is destroyed here, before it gets a line in session_ or a
    // file.
    if (policy == DownloadPolicy::Save) accept(std::move(download), browser);
}

void Downloads::accept(std::unique_ptr<Download> download, const std::shared_ptr<Browser>& browser) {
    auto entry = std::make_unique<Entry>();
    entry->id = nextId_++;
    entry->browser = browser;
    entry->download = std::move(download);
    // Read before the push_back, so it is the index of the line added next.
    entry->record = session_.size();
    session_.push_back({nameFromAddress(entry->download->request().url), Record::State::running, {}});
    const std::uint64_t id = entry->id;
    // The handlers capture the id and not the entry: once ended has taken the entry out of
    // running_, find returns null and a late call does nothing. The same holds for a call made
    // before the entry joins running_ below.
    entry->download->setHandlers({
        [this, id](const std::string& suggested) -> std::optional<std::string> {
            Entry* entry = find(id);
            return entry ? decideDestination(*entry, suggested) : std::nullopt;
        },
        [this, id](std::optional<double> fraction) {
            if (Entry* entry = find(id)) progressed(*entry, fraction);
        },
        [this, id](DownloadEnd end) {
            if (Entry* entry = find(id)) ended(*entry, end);
        },
    });
    running_.push_back(std::move(entry));
    refreshList(false);
}

// --- while it runs -------------------------------------------------------------

std::optional<std::string> Downloads::folder() const {
    const auto environment = platform_.processInfo.environment();
    const auto home = environment.find("HOME");
    // The view points into environment, which has to live until downloadFolder returns. An empty
    // home is acceptable: an absolute XDG folder is still used.
    return downloadFolder(platform_.workspace.desktopDownloadFolder(),
                          home == environment.end() ? std::string_view() : std::string_view(home->second));
}

// Gives the engine the hidden temporary path, not the name the user will see; moveIntoPlace
// chooses that one when the bytes are complete. Returns nothing when the folder or the file cannot
// be created.
std::optional<std::string> Downloads::decideDestination(Entry& entry, const std::string& suggested) {
    entry.name = safeDownloadName(suggested);
    // Replaces the name accept took from the address; ended uses it in its message unless the file
    // was saved under another.
    session_[entry.record].name = entry.name;
    const std::optional<std::string> folder = this->folder();
    DownloadFiles& files = platform_.downloadFiles;
    if (folder && files.makeFolder(*folder)) {
        entry.folder = *folder;
        // A fresh hidden name, created here and held until the download has ended.
        for (int attempt = 0; attempt < kTokenAttempts && !entry.hold; ++attempt) {
            entry.temporaryPath = inFolder(*folder, temporaryDownloadName(entry.name, randomToken()));
            entry.hold = files.createHeld(entry.temporaryPath);
        }
    }
    if (!entry.hold) {
        entry.destinationFailed = true;
        return std::nullopt;
    }
    // A missing window or bar costs only the progress row; the download goes on.
    if (auto browser = entry.browser.lock()) {
        if (DownloadBarView* bar = browser->window().downloadBar()) {
            const std::uint64_t id = entry.id;
            entry.row = bar->addRow(downloadProgressText(entry.name), [this, id] {
                // Only asks for the cancel; removing the files and the entry is left to ended.
                if (Entry* running = find(id)) running->download->cancel();
            });
        }
    }
    return entry.temporaryPath;
}

// Runs at each progress report, so a hold that fails because the stream is not there yet is tried
// again at the next one.
void Downloads::progressed(Entry& entry, std::optional<double> fraction) {
    // The engine's stream exists once bytes arrive; held from then on, it
    // stays held through the engine's move over the temporary name.
    if (!entry.streamHold && entry.hold)
        entry.streamHold = platform_.downloadFiles.hold(entry.temporaryPath + std::string(kEngineStreamSuffix));
    if (entry.row) entry.row->setProgress(fraction);
}

// --- the end -------------------------------------------------------------------

void Downloads::ended(Entry& entry, DownloadEnd end) {
    entry.row.reset();
    // Failure is the starting point: a finished download counts as finished only once its file has
    // the final name, so a failed move is reported and cleaned up like any other failure.
    DownloadMessage::Kind kind = DownloadMessage::Kind::failed;
    switch (end) {
    case DownloadEnd::finished:
        if (entry.hold && moveIntoPlace(entry)) kind = DownloadMessage::Kind::finished;
        break;
    case DownloadEnd::cancelled:
        // After decideDestination has returned nothing, a cancelled end does not stand for the
        // user's wish, so the kind stays failed.
        if (!entry.destinationFailed) kind = DownloadMessage::Kind::cancelled;
        break;
    case DownloadEnd::failed:
    case DownloadEnd::processGone: break;
    }
    if (kind != DownloadMessage::Kind::finished) removeTemporaryFiles(entry);

    Record& record = session_[entry.record];
    // The saved name can differ from the suggested one: "a (1).pdf" when "a.pdf" was taken.
    if (!entry.savedPath.empty()) record.name = baseName(entry.savedPath);
    record.path = entry.savedPath;
    record.state = kind == DownloadMessage::Kind::finished ? Record::State::finished
                   : kind == DownloadMessage::Kind::failed ? Record::State::failed
                                                           : Record::State::cancelled;
    const DownloadMessage message{kind, messageText(kind, record.name, entry.savedPath), entry.savedPath};
    // Message and browser are taken out while the entry is still owned here; entry must not be
    // used once it has been handed to the queue.
    std::shared_ptr<Browser> browser = entry.browser.lock();

    // Released after the engine's call has returned: the backend holds the
    // download until then.
    auto found = std::find_if(running_.begin(), running_.end(), [&](const auto& e) { return e.get() == &entry; });
    std::unique_ptr<Entry> gone = std::move(*found);
    running_.erase(found);
    // The shared_ptr makes the closure copyable, which a unique_ptr would not. Its body is empty
    // because destroying the closure is what frees the entry.
    platform_.mainQueue.async([gone = std::shared_ptr<Entry>(std::move(gone))] {});

    tell(browser, message);
    refreshList(false);
}

bool Downloads::moveIntoPlace(Entry& entry) {
    DownloadFiles& files = platform_.downloadFiles;
    // Another file may take the free name between the choice and the move; choose again.
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
        // Checks names as they are now, at the end of the download: with "a.pdf" and "a (1).pdf"
        // taken, the target is "a (2).pdf".
        const auto name = uniqueDownloadName(entry.name, [&](const std::string& candidate) {
            return files.nameTaken(inFolder(entry.folder, candidate));
        });
        if (!name) return false;
        const std::string target = inFolder(entry.folder, *name);
        if (platform_.fileManager.moveItem(entry.temporaryPath, target)) {
            entry.savedPath = target;
            // The holds are let go only after a successful move. On failure they stay, because
            // removeTemporaryFiles needs hold to know that the files are this download's.
            entry.hold.reset();
            entry.streamHold.reset();
            return true;
        }
        // If the target is still free, the move failed for some reason other than a lost race, and
        // another name would not help.
        if (!files.nameTaken(target)) return false;
    }
    return false;
}

void Downloads::removeTemporaryFiles(Entry& entry) {
    // Only files made for this download: the temporary name it created, and the engine's stream beside it.
    if (!entry.hold) return;
    // The stream goes before the file it belongs to, and the holds last, so both names stay held
    // while they are being removed. A second call finds hold empty and does nothing.
    platform_.fileManager.removeItemAtPath(entry.temporaryPath + std::string(kEngineStreamSuffix));
    platform_.fileManager.removeItemAtPath(entry.temporaryPath);
    entry.streamHold.reset();
    entry.hold.reset();
}

void Downloads::tell(const std::shared_ptr<Browser>& browser, const DownloadMessage& message) {
    const std::string path = message.path;
    if (browser) {
        browser->showDownloadMessage(message, [this, alive = std::weak_ptr<bool>(alive_), path](
                                                  DownloadButton button, std::function<void()> noProgram) {
            if (!alive.expired()) open(path, button, std::move(noProgram));
        });
    }
    // A window that is gone counts as not focused, so a finished or failed download is still
    // announced on the desktop.
    if (!notifiesDownloadEnd(message.kind, browser && browser->isFocused())) return;
    const bool finished = message.kind == DownloadMessage::Kind::finished;
    Notification notification{std::string(finished ? kDownloadFinishedTitle : kDownloadFailedTitle), message.text, {}};
    // The order matters: the callback below reads button 0 as the folder and any other as the
    // file.
    if (finished) notification.buttons = {std::string(kOpenDownloadFolderButton), std::string(kOpenDownloadButton)};
    std::weak_ptr<Browser> window = browser;
    platform_.notifications.show(
        notification, [this, alive = std::weak_ptr<bool>(alive_), window, path](std::optional<std::size_t> button) {
            if (alive.expired()) return;
            if (button) {
                open(path, *button == 0 ? DownloadButton::openFolder : DownloadButton::openFile, {});
                return;
            }
            if (auto shown = window.lock()) shown->window().makeKeyAndOrderFront();
        });
}

void Downloads::open(const std::string& path, DownloadButton button, std::function<void()> noProgram) {
    // Only a finished download has a path, so a button on a failed or cancelled one does nothing.
    if (path.empty()) return;
    if (button == DownloadButton::openFile) {
        const std::optional<Url> url = Url::fromFilePath(path);
        // A path that gives no address and an address that nothing opens are reported the same
        // way.
        if ((!url || !platform_.workspace.openURL(*url)) && noProgram) noProgram();
        return;
    }
    platform_.workspace.showInFolder(path, [noProgram = std::move(noProgram)](bool shown) {
        if (!shown && noProgram) noProgram();
    });
}

// The pointer survives growth of running_, because each entry sits behind its own unique_ptr, but
// not the entry's removal in ended.
Downloads::Entry* Downloads::find(std::uint64_t id) {
    for (auto& entry : running_) {
        if (entry->id == id) return entry.get();
    }
    return nullptr;
}

// --- leftovers -----------------------------------------------------------------

void Downloads::removeLeftovers() {
    const std::optional<std::string> folder = this->folder();
    if (!folder) return;
    DownloadFiles& files = platform_.downloadFiles;
    // Streams wait for a second pass: whether one may go depends on whether its temporary file is
    // still there, and the folder may list the two in either order.
    std::vector<std::string> streams;
    for (const std::string& name : files.namesInFolder(*folder)) {
        std::string owner;
        if (!isTemporaryDownloadName(name, &owner)) continue;
        if (owner != name) {
            streams.push_back(name);
            continue;
        }
        files.removeUnlessHeld(inFolder(*folder, name));
    }
    // A stream goes only with its temporary file: one still there is held.
    for (const std::string& name : streams) {
        std::string owner;
        isTemporaryDownloadName(name, &owner);
        // ".a.pdf.Ab12Cd.part.wkdownload" is tried only when ".a.pdf.Ab12Cd.part" is gone, even if
        // nobody holds the stream itself yet.
        if (!files.nameTaken(inFolder(*folder, owner))) files.removeUnlessHeld(inFolder(*folder, name));
    }
}

// --- the list ------------------------------------------------------------------

void Downloads::showList() { refreshList(true); }

// Sends the whole list each time, in session_'s order, so that a row's index is also its index in
// session_.
void Downloads::refreshList(bool present) {
    std::vector<DownloadListItem> items;
    for (const Record& record : session_)
        items.push_back({record.name, std::string(stateText(record.state)), record.state == Record::State::finished});
    platform_.application.showDownloadList(
        items,
        [this, alive = std::weak_ptr<bool>(alive_)](std::size_t index, DownloadButton button) {
            // Records are not removed or reordered, so an index from a list shown earlier still
            // names the same download.
            if (alive.expired() || index >= session_.size()) return;
            open(session_[index].path, button, {});
        },
        present);
}

}  // namespace qb
