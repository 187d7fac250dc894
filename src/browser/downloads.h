#pragma once

// Every download the pages start, from the window's decision to its end: the
// folder and the name it is saved under, its row on the window while it runs,
// the end message and the desktop notification, the list of this session's
// downloads, and the temporary files of earlier runs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qb {

class Browser;

class Downloads {
public:
    explicit Downloads(Platform& platform);
    // Downloads still running are cancelled and leave no file.
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // The Browser whose window shows a view, or nullptr; set by the owner.
    std::function<std::shared_ptr<Browser>(const WebView&)> browserForView;

    // Each download the engine starts comes here first.
    void started(std::unique_ptr<Download> download);
    // Downloads under way (those waiting on a question included).
    std::size_t runningCount() const { return running_.size(); }
    // At launch: the app's temporary files in the download folder that no
    // running instance holds go (a run that was killed left them).
    void removeLeftovers();
    // Shows the list of this session's downloads.
    void showList();

    // One download of this session, as the list shows it.
    struct Record {
        std::string name;
        enum class State { running, finished, failed, cancelled } state = State::running;
        std::string path;  // the saved file, once finished
    };
    const std::vector<Record>& session() const { return session_; }

private:
    struct Entry;

    void decided(std::unique_ptr<Download> download, const std::shared_ptr<Browser>& browser, DownloadPolicy policy);
    void accept(std::unique_ptr<Download> download, const std::shared_ptr<Browser>& browser);
    std::optional<std::string> decideDestination(Entry& entry, const std::string& suggested);
    void progressed(Entry& entry, std::optional<double> fraction);
    void ended(Entry& entry, DownloadEnd end);
    // Moves the complete file to a free name; false when it could not.
    bool moveIntoPlace(Entry& entry);
    void removeTemporaryFiles(Entry& entry);
    // The one place a download's end reaches the user.
    void tell(const std::shared_ptr<Browser>& browser, const DownloadMessage& message);
    // `noProgram` runs when nothing on the machine opened it.
    void open(const std::string& path, DownloadButton button, std::function<void()> noProgram);
    std::optional<std::string> folder() const;
    Entry* find(std::uint64_t id);
    void refreshList(bool present);

    Platform& platform_;
    std::vector<std::unique_ptr<Entry>> running_;
    std::vector<Record> session_;
    std::uint64_t nextId_ = 1;
    // Downloads a window allowed after asking, started again: each is let
    // through once, without being judged again.
    struct Allowed {
        std::weak_ptr<Browser> window;
        std::string url;
    };
    std::vector<Allowed> allowed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qb
