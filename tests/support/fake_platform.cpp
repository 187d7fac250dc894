/*
 * Test doubles for the web engine, windows, application, main queue, files and download bars. The
 * user interface doubles record calls and keep callbacks for a test to fire, and several write to
 * an event log, when one is set, so that order across objects can be checked. The main queue runs
 * tasks on a fake clock that moves only in advance(). The file manager works on real files, with
 * switches that force certain failures.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "posix/libcrypto.h"
#include "posix/posix_services.h"

namespace qb::fake {

namespace fs = std::filesystem;

// --- web views -------------------------------------------------------------

std::vector<FakeWebView*>& FakeWebView::live() {
    // The constructor adds a view and the destructor takes it out, so the list holds just the
    // views that exist now.
    static std::vector<FakeWebView*> views;
    return views;
}

FakeWebView::FakeWebView(const WebViewConfiguration& config, Rect viewFrame)
    : configuration(&config), frame(viewFrame) {
    live().push_back(this);
}

FakeWebView::~FakeWebView() { std::erase(live(), this); }

// Nothing is fetched and no callback fires: the requested URL becomes the current one at once.
void FakeWebView::loadRequest(const URLRequest& request) {
    loadedRequests.push_back(request);
    currentURL = request.url;
    if (eventLog) eventLog->push_back("loadRequest " + request.url.absoluteString());
}

std::unique_ptr<WebViewConfiguration> FakeWebEngine::newConfiguration() {
    auto config = std::make_unique<FakeWebViewConfiguration>();
    // A plain pointer is recorded while the caller owns the object, so it is valid only as long as
    // the caller keeps the configuration. The same goes for createdViews below.
    configurations.push_back(config.get());
    return config;
}

std::unique_ptr<WebView> FakeWebEngine::newWebView(Rect frame, const WebViewConfiguration& configuration) {
    auto view = std::make_unique<FakeWebView>(configuration, frame);
    // The view takes the log set at this moment; setting another on the engine later does not
    // reach it.
    view->eventLog = eventLog;
    createdViews.push_back(view.get());
    if (eventLog) eventLog->push_back("newWebView");
    return view;
}

// --- windows ---------------------------------------------------------------

FakeWindow::FakeWindow(FakeApplication& app, Rect contentRect, unsigned style)
    : application(app), rect(contentRect), styleMask(style) {
    // The destructor takes this pointer out again, so the application must outlive its windows.
    application.windows.push_back(this);
}

FakeWindow::~FakeWindow() {
    std::erase(application.windows, this);
    if (application.key == this) application.key = nullptr;
}

void FakeWindow::setProgressContent(const std::string& text, Rect labelFrame, Rect barFrame) {
    progressText = text;
    progressLabelFrame = labelFrame;
    progressBarFrame = barFrame;
}

void FakeWindow::center() {
    ++centerCount;
    calls.push_back("center");
}

void FakeWindow::makeKeyAndOrderFront() {
    ++makeKeyAndOrderFrontCount;
    calls.push_back("makeKeyAndOrderFront");
    application.log("makeKeyAndOrderFront");
    visible = true;
    application.key = this;
}

void FakeWindow::close() {
    ++closeCount;
    calls.push_back("close");
    application.log("close " + windowTitle);
    visible = false;
    if (application.key == this) application.key = nullptr;
    // The delegate is told last: it sees a window already hidden and no longer key, and nothing
    // here touches the window after the call.
    if (delegate) delegate->windowWillClose(*this);
}

void FakeWindow::setFrameAutosaveName(const std::string& name) {
    autosaveName = name;
    calls.push_back("setFrameAutosaveName");
}

bool FakeWindow::setFrameUsingName(const std::string& name) {
    calls.push_back("setFrameUsingName");
    // Looks only at savedFrames, which setFrameAutosaveName does not fill. An unknown name leaves
    // rect as it was.
    auto it = application.savedFrames.find(name);
    if (it == application.savedFrames.end()) return false;
    rect = it->second;
    return true;
}

// --- application -----------------------------------------------------------

std::unique_ptr<Window> FakeApplication::newWindow(Rect contentRect, unsigned styleMask) {
    return std::make_unique<FakeWindow>(*this, contentRect, styleMask);
}

void FakeApplication::activateIgnoringOtherApps(bool) {
    ++activateCount;
    log("activate");
}

// Only counted and logged: the call returns and the test goes on, so code after a terminate()
// still runs.
void FakeApplication::terminate() {
    ++terminateCount;
    log("terminate");
}

AlertResult FakeApplication::runModal(const Alert& alert) {
    log("runModal " + alert.messageText);
    // The log is copied as it stands now, so a test can tell what had happened before this dialog
    // from what came later.
    alerts.push_back({alert, true, nullptr, eventLog ? *eventLog : std::vector<std::string>{}});
    // The hook runs before an answer is picked, so it can still queue the answer to this very
    // dialog.
    if (onRunModal) onRunModal(alert);
    // With no answer queued, the dialog behaves as if the first button was pressed with the text
    // field left untouched.
    if (modalAnswers.empty()) return {kAlertFirstButtonReturn, alert.accessoryTextField.value_or("")};
    AlertResult answer = modalAnswers.front();
    modalAnswers.pop_front();
    return answer;
}

SheetId FakeApplication::beginSheetModal(const Alert& alert, Window& window,
                                         std::function<void(AlertResult)> completion) {
    log("beginSheet " + alert.messageText);
    alerts.push_back({alert, false, &window, {}});
    // Unlike runModal this returns at once; the completion is kept until answerSheet runs it or
    // endSheet drops it.
    sheets.push_back({alert, &window, std::move(completion), ++lastSheet});
    return lastSheet;
}

void FakeApplication::endSheet(SheetId sheet) {
    for (auto it = sheets.begin(); it != sheets.end(); ++it) {
        if (it->id != sheet) continue;
        log("endSheet " + it->alert.messageText);
        endedSheets.push_back(it->alert);
        // The completion is destroyed without being called. The erase invalidates the iterator,
        // hence the return right after it; an unknown id falls out of the loop and changes
        // nothing.
        sheets.erase(it);
        return;
    }
}

void FakeApplication::answerSheet(ModalResponse response, const std::string& fieldText, bool suppressionChecked) {
    // Answers the oldest open sheet, so at least one must be pending. The sheet leaves the list
    // before its completion runs, because the completion may open another sheet and change the
    // list.
    PendingSheet sheet = std::move(sheets.front());
    sheets.erase(sheets.begin());
    sheet.completion({response, fieldText, suppressionChecked});
}

// --- main queue ------------------------------------------------------------

void FakeMainQueue::async(std::function<void()> work) {
    {
        // Other threads may post here, so the list is locked. The task is due at the current fake
        // time, and the null flag marks it as one that runs once.
        std::lock_guard lock(mutex_);
        tasks_.push_back({now, sequence_++, std::move(work), nullptr});
    }
    // Wakes a waitAndRun() blocked on another thread, after the lock is released so that it can
    // take the mutex.
    arrived_.notify_all();
}

void FakeMainQueue::asyncAfter(double seconds, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    delays.push_back(seconds);
    if (eventLog) eventLog->push_back("asyncAfter " + std::to_string(seconds));
    // The delay is in fake seconds: the task runs once the clock has reached its due time, however
    // long the test really takes.
    tasks_.push_back({now + seconds, sequence_++, std::move(work), nullptr});
}

namespace {
// The queued task shares the flag, not the timer, so it can still read it after the timer is
// destroyed. Destroying the timer is what cancels it.
struct FakeTimer final : Timer {
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~FakeTimer() override { *alive = false; }
};
}  // namespace

std::unique_ptr<Timer> FakeMainQueue::scheduledRepeatingTimer(double interval, std::function<void()> work) {
    auto timer = std::make_unique<FakeTimer>();
    std::lock_guard lock(mutex_);
    timerIntervals.push_back(interval);
    if (eventLog) eventLog->push_back("repeatingTimer " + std::to_string(interval));
    tasks_.push_back({now + interval, sequence_++, std::move(work), timer->alive, interval});
    return timer;
}

// Takes at most one due task off the list. True means one was taken, even a cancelled timer's that
// did no work, so callers loop until false.
bool FakeMainQueue::runOneDue() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        auto due = std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
            // Earliest due time first, and for equal times the order of posting.
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (due == tasks_.end() || due->due > now) return false;
        task = std::move(*due);
        tasks_.erase(due);
        if (task.alive && !*task.alive) return true;
        // The next run is queued before this one, so work that destroys its own timer cancels that
        // run too. It counts from the due time and not from now, so the timer does not drift:
        // 21600 is followed by 43200.
        if (task.alive) tasks_.push_back({task.due + task.interval, sequence_++, task.work, task.alive, task.interval});
    }
    // Runs with the lock released, since the work may post tasks and so need the mutex.
    task.work();
    return true;
}

int FakeMainQueue::runUntilIdle() {
    int count = 0;
    while (runOneDue()) ++count;
    return count;
}

// Steps the clock from one due time to the next, so each task sees its own time as now. From 0,
// advance(5) with a 2 s timer stops at 2, 4 and 5. The next stop is worked out afresh each round,
// so tasks posted on the way are included.
void FakeMainQueue::advance(double seconds) {
    const double end = now + seconds;
    for (;;) {
        double next = end;
        {
            std::lock_guard lock(mutex_);
            // An overdue task counts as due now; without max() it would turn the clock back.
            for (const Task& task : tasks_) next = std::min(next, std::max(task.due, now));
        }
        now = next;
        runUntilIdle();
        if (now >= end) break;
    }
}

// Waits in real time for work posted by other threads, while the fake clock stands still. A task
// already due is found at once, and a task due later does not end the wait.
bool FakeMainQueue::waitAndRun(double timeoutSeconds) {
    {
        std::unique_lock lock(mutex_);
        bool ready = arrived_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [this] {
            return std::any_of(tasks_.begin(), tasks_.end(), [this](const Task& t) { return t.due <= now; });
        });
        if (!ready) return false;
    }
    // The block above has released the lock by now; runUntilIdle takes it again for each task.
    runUntilIdle();
    return true;
}

// --- files -----------------------------------------------------------------

FakeFileManager::FakeFileManager() {
    std::string pattern = (fs::temp_directory_path() / "qb-fake-tmp.XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs the string's own writable buffer. On failure
    // tempDir is not set from the pattern.
    if (mkdtemp(pattern.data())) tempDir = pattern;
}

FakeFileManager::~FakeFileManager() {
    std::error_code ignored;
    // The error_code overload reports failure without a filesystem_error, which must not escape a
    // destructor.
    if (!tempDir.empty()) fs::remove_all(tempDir, ignored);
}

bool FakeFileManager::isWritableFileAtPath(const std::string& path) const {
    // A listed path is refused even where access() would allow it, as it commonly does for root.
    if (unwritablePaths.contains(path)) return false;
    return access(path.c_str(), W_OK) == 0;
}

// unlink removes a file or a symbolic link itself, not a directory.
bool FakeFileManager::removeItemAtPath(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool FakeFileManager::fileExistsAtPath(const std::string& path) const {
    std::error_code error;
    return fs::exists(path, error);
}

std::optional<std::string> FakeFileManager::contentsAtPath(const std::string& path) const {
    return posix::PosixFileManager().contentsAtPath(path);
}

bool FakeFileManager::createDirectoryAtPath(const std::string& path) {
    return posix::PosixFileManager().createDirectoryAtPath(path);
}

// The real checks, unless the test says otherwise.
bool FakeFileManager::canReplaceItemAtPath(const std::string& path) const {
    if (unreplaceablePaths.contains(path)) return false;
    return posix::PosixFileManager().canReplaceItemAtPath(path);
}

bool FakeFileManager::moveItem(const std::string& from, const std::string& to) {
    // Recorded before the checks, so refused and failed moves are listed too.
    moves.emplace_back(from, to);
    std::error_code error;
    // rename would silently replace an existing file, so a taken target is refused first.
    if (fs::exists(to, error)) return false;
    fs::rename(from, to, error);
    return !error;
}

bool FakeFileManager::writeFileAtomically(const std::string& path, std::string_view bytes) {
    // A forced failure returns before the path is recorded and leaves the file untouched.
    // Otherwise the bytes go straight to the path, replacing its content.
    if (failAtomicWrites) return false;
    atomicWrites.push_back(path);
    return writeFile(path, bytes);
}

bool FakeFileManager::writeFile(const std::string& path, std::string_view bytes) {
    // Opening creates or empties the file but makes no directories, so the parent must exist.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The real digest: the updater's tests hash files they really downloaded.
std::optional<std::string> FakeFileManager::sha256HexOfFile(const std::string& path) const {
    // Notes the calling thread, so a test can check which thread did the hashing.
    digestThreads.push_back(std::this_thread::get_id());
    return posix::sha256HexOfFile(path);
}

bool FakeFileManager::hasValidSignature(const std::string& path, std::string_view publicKey,
                                        std::string_view signature) const {
    return posix::hasValidEd25519Signature(path, publicKey, signature);
}

// --- download bars ---------------------------------------------------------------

namespace {

// The view and the bar share one Row, so a test can still read the row after the app has dropped
// its view. Destroying the view is what marks it as no longer shown.
struct FakeRowView final : DownloadRow {
    explicit FakeRowView(std::shared_ptr<FakeDownloadBar::Row> row) : row(std::move(row)) {}
    ~FakeRowView() override { row->shown = false; }
    void setProgress(std::optional<double> fraction) override { row->progress = fraction; }
    std::shared_ptr<FakeDownloadBar::Row> row;
};

// Shares its Message with the bar in the same way; the pointer's position is whatever the test has
// set there.
struct FakeMessageView final : DownloadMessageView {
    explicit FakeMessageView(std::shared_ptr<FakeDownloadBar::Message> message) : message(std::move(message)) {}
    ~FakeMessageView() override { message->shown = false; }
    void reportNoProgram() override { message->noProgram = true; }
    bool pointerOver() const override { return message->pointerOver; }
    std::shared_ptr<FakeDownloadBar::Message> message;
};

}  // namespace

// Goes by the shown flag, in the order the messages were added; messages itself keeps the
// dismissed ones too.
std::vector<DownloadMessage> FakeDownloadBar::shownMessages() const {
    std::vector<DownloadMessage> shown;
    for (const auto& message : messages) {
        if (message->shown) shown.push_back(message->message);
    }
    return shown;
}

std::unique_ptr<DownloadRow> FakeDownloadBar::addRow(const std::string& text, std::function<void()> cancel) {
    // cancel is stored, not called: a test fires it to play the user's click.
    rows.push_back(std::make_shared<Row>(Row{text, std::nullopt, std::move(cancel)}));
    return std::make_unique<FakeRowView>(rows.back());
}

std::unique_ptr<DownloadMessageView> FakeDownloadBar::showMessage(const DownloadMessage& message,
                                                                  std::function<void(DownloadButton)> chosen,
                                                                  std::function<void()> closed) {
    // Both callbacks wait in the record for the test to call. The caller owns the returned view,
    // and dropping it takes the message away.
    messages.push_back(std::make_shared<Message>(Message{message, std::move(chosen), std::move(closed)}));
    return std::make_unique<FakeMessageView>(messages.back());
}

}  // namespace qb::fake
