#pragma once

// A recording fake of every platform interface, for tests without a display.
// Everything is synchronous and driven by the test: the main queue runs only
// when the test pumps it, sheets and evaluations wait until the test answers.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "posix/posix_download_files.h"

namespace qb::fake {

class FakeApplication;

struct FakeWebViewConfiguration final : WebViewConfiguration {
    bool defaultDataStore = false;
    bool javaScriptCanOpenWindowsAutomatically = false;
    std::optional<std::string> applicationNameForUserAgent;
    const void* relatedView = nullptr;  // set for configurations handed to new-window requests

    void useDefaultDataStore() override { defaultDataStore = true; }
    void setJavaScriptCanOpenWindowsAutomatically(bool allowed) override {
        javaScriptCanOpenWindowsAutomatically = allowed;
    }
    void setApplicationNameForUserAgent(const std::string& name) override { applicationNameForUserAgent = name; }
};

struct PendingEvaluation {
    std::string script;
    std::function<void(JavaScriptResult)> completion;
};

class FakeWebView final : public WebView {
public:
    explicit FakeWebView(const WebViewConfiguration& configuration, Rect frame);
    ~FakeWebView() override;

    const WebViewConfiguration* configuration;
    Rect frame;
    NavigationDelegate* navigationDelegate = nullptr;
    UIDelegate* uiDelegate = nullptr;
    std::optional<bool> allowsBackForwardNavigationGestures;
    std::optional<bool> allowsMagnification;
    std::vector<URLRequest> loadedRequests;
    std::vector<std::string> loadedHTML;
    struct AlternateHTML {
        std::string html;
        std::string url;
    };
    std::vector<AlternateHTML> alternateHTML;
    int goBackCount = 0;
    int goForwardCount = 0;
    int reloadCount = 0;
    std::optional<Url> currentURL;
    std::optional<std::string> currentTitle;
    double zoom = 1.0;
    std::vector<PendingEvaluation> evaluations;
    std::vector<std::function<void(std::optional<std::string>)>> snapshots;
    std::vector<std::string>* eventLog = nullptr;

    void setNavigationDelegate(NavigationDelegate* delegate) override { navigationDelegate = delegate; }
    void setUIDelegate(UIDelegate* delegate) override { uiDelegate = delegate; }
    void setAllowsBackForwardNavigationGestures(bool allowed) override {
        allowsBackForwardNavigationGestures = allowed;
    }
    void setAllowsMagnification(bool allowed) override { allowsMagnification = allowed; }
    void loadRequest(const URLRequest& request) override;
    void loadHTMLString(const std::string& html) override { loadedHTML.push_back(html); }
    void loadAlternateHTMLString(const std::string& html, const Url& url) override {
        alternateHTML.push_back({html, url.absoluteString()});
    }
    void goBack() override { ++goBackCount; }
    void goForward() override { ++goForwardCount; }
    void reload() override { ++reloadCount; }
    // The test answers each with closeAnswered.
    std::vector<std::function<void(bool)>> closeRequests;
    void tryClose(std::function<void(bool)> completion) override { closeRequests.push_back(std::move(completion)); }
    // Answers the oldest close request.
    void answerClose(bool closed) {
        auto completion = std::move(closeRequests.front());
        closeRequests.erase(closeRequests.begin());
        completion(closed);
    }
    std::optional<Url> url() const override { return currentURL; }
    std::optional<std::string> title() const override { return currentTitle; }
    double pageZoom() const override { return zoom; }
    void setPageZoom(double value) override { zoom = value; }
    void evaluateJavaScript(const std::string& script, std::function<void(JavaScriptResult)> completion) override {
        evaluations.push_back({script, std::move(completion)});
    }
    void takeSnapshot(std::function<void(std::optional<std::string>)> completion) override {
        snapshots.push_back(std::move(completion));
    }
    int printCount = 0;
    void print() override { ++printCount; }
    std::vector<std::string> downloads;  // addresses handed to download()
    void download(const Url& url) override { downloads.push_back(url.absoluteString()); }

    // Every live fake web view, in creation order.
    static std::vector<FakeWebView*>& live();
};

class FakeWebEngine final : public WebEngine {
public:
    std::vector<FakeWebViewConfiguration*> configurations;  // every configuration made (owned by callers)
    std::vector<FakeWebView*> createdViews;                 // may dangle once released; see FakeWebView::live()
    std::vector<std::string>* eventLog = nullptr;

    // The latest notification permissions handed to the engine.
    std::vector<std::string> allowedNotificationOrigins;
    std::vector<std::string> deniedNotificationOrigins;

    std::unique_ptr<WebViewConfiguration> newConfiguration() override;
    std::unique_ptr<WebView> newWebView(Rect frame, const WebViewConfiguration& configuration) override;
    std::function<void(std::unique_ptr<Download>)> downloadHandler;
    void setDownloadHandler(std::function<void(std::unique_ptr<Download>)> started) override {
        downloadHandler = std::move(started);
    }
    void setNotificationPermissions(const std::vector<std::string>& allowedOrigins,
                                    const std::vector<std::string>& deniedOrigins) override {
        allowedNotificationOrigins = allowedOrigins;
        deniedNotificationOrigins = deniedOrigins;
    }
};

// One download as the engine would run it; the test plays the engine.
class FakeDownload final : public Download {
public:
    explicit FakeDownload(DownloadRequest request, WebView* view) : request_(std::move(request)), view_(view) {}
    ~FakeDownload() override {
        if (destroyed) *destroyed = true;
    }
    Handlers handlers;
    int cancelCount = 0;
    bool* destroyed = nullptr;  // set to true when released
    void setHandlers(Handlers h) override { handlers = std::move(h); }
    const DownloadRequest& request() const override { return request_; }
    WebView* webView() const override { return view_; }
    void cancel() override { ++cancelCount; }

private:
    DownloadRequest request_;
    WebView* view_;
};

// Records what the window's download bars show.
class FakeDownloadBar final : public DownloadBarView {
public:
    struct Row {
        std::string text;
        std::optional<double> progress;
        std::function<void()> cancel;
        bool shown = true;
    };
    struct Message {
        DownloadMessage message;
        std::function<void(DownloadButton)> chosen;
        std::function<void()> closed;
        bool shown = true;
        bool noProgram = false;
        bool pointerOver = false;  // the test rests the pointer on it
    };
    // Every row and message ever shown; `shown` is false once it has left.
    std::vector<std::shared_ptr<Row>> rows;
    std::vector<std::shared_ptr<Message>> messages;
    // The messages on the window now.
    std::vector<DownloadMessage> shownMessages() const;

    std::unique_ptr<DownloadRow> addRow(const std::string& text, std::function<void()> cancel) override;
    std::unique_ptr<DownloadMessageView> showMessage(const DownloadMessage& message,
                                                     std::function<void(DownloadButton)> chosen,
                                                     std::function<void()> closed) override;
};

class FakeWindow final : public Window {
public:
    FakeWindow(FakeApplication& application, Rect contentRect, unsigned styleMask);
    ~FakeWindow() override;

    FakeApplication& application;
    Rect rect;
    unsigned styleMask;
    std::string windowTitle;
    std::optional<Size> minSize;
    WebView* content = nullptr;
    std::optional<std::string> progressText;
    std::optional<Rect> progressLabelFrame;
    std::optional<Rect> progressBarFrame;
    WindowDelegate* delegate = nullptr;
    std::optional<bool> releasedWhenClosed;
    bool visible = false;
    int centerCount = 0;
    int makeKeyAndOrderFrontCount = 0;
    int closeCount = 0;
    std::optional<std::string> autosaveName;
    std::vector<std::string> calls;  // "center", "makeKeyAndOrderFront", "close", ... in order

    void setTitle(const std::string& title) override { windowTitle = title; }
    std::string title() const override { return windowTitle; }
    void setMinSize(Size size) override { minSize = size; }
    void setContentView(WebView& webView) override { content = &webView; }
    WebView* contentWebView() const override { return content; }
    void setProgressContent(const std::string& text, Rect labelFrame, Rect barFrame) override;
    void setDelegate(WindowDelegate* windowDelegate) override { delegate = windowDelegate; }
    void setReleasedWhenClosed(bool released) override { releasedWhenClosed = released; }
    void center() override;
    void makeKeyAndOrderFront() override;
    void close() override;
    bool isVisible() const override { return visible; }
    Rect contentRect() const override { return rect; }
    void setFrameAutosaveName(const std::string& name) override;
    bool setFrameUsingName(const std::string& name) override;
    int findBarCount = 0;
    void showFindBar() override { ++findBarCount; }
    FakeDownloadBar bar;
    DownloadBarView* downloadBar() override { return &bar; }
    std::optional<OriginBarContent> originBar;
    void setOriginBar(const std::optional<OriginBarContent>& content) override { originBar = content; }
    std::vector<std::pair<std::string, double>> notes;  // text and seconds, in order
    void showNote(const std::string& text, double seconds) override { notes.emplace_back(text, seconds); }
};

struct ShownAlert {
    Alert alert;
    bool modal = true;
    Window* sheetWindow = nullptr;
    std::vector<std::string> events;  // what the log said when it was shown
};

struct PendingSheet {
    Alert alert;
    Window* window;
    std::function<void(AlertResult)> completion;
    SheetId id = 0;
};

class FakeApplication final : public Application {
public:
    std::vector<FakeWindow*> windows;  // live windows, in creation order
    Window* key = nullptr;
    std::optional<int> activationPolicy;
    int activateCount = 0;
    int terminateCount = 0;
    std::optional<MenuBar> mainMenu;
    std::optional<std::size_t> windowsMenuIndex;
    std::map<std::string, Rect> savedFrames;       // by autosave name
    std::vector<ShownAlert> alerts;                // every alert, modal or sheet, in order
    std::deque<AlertResult> modalAnswers;          // answers for runModal; default: first button
    std::vector<PendingSheet> sheets;              // sheets not yet answered
    std::function<void(const Alert&)> onRunModal;  // runs inside runModal, before it answers
    std::vector<std::string>* eventLog = nullptr;  // shared with the test, if set

    std::unique_ptr<Window> newWindow(Rect contentRect, unsigned styleMask) override;
    Window* keyWindow() override { return key; }
    std::optional<Size> screenWorkArea() const override { return workArea; }
    std::optional<Size> workArea;
    void setActivationPolicy(int policy) override { activationPolicy = policy; }
    void activateIgnoringOtherApps(bool) override;
    void terminate() override;
    void setMainMenu(const MenuBar& menuBar) override {
        mainMenu = menuBar;
        log("setMainMenu");
    }
    void setWindowsMenu(std::size_t index) override { windowsMenuIndex = index; }
    AlertResult runModal(const Alert& alert) override;
    SheetId beginSheetModal(const Alert& alert, Window& window, std::function<void(AlertResult)> completion) override;
    // Takes the sheet out of `sheets` and records it in `endedSheets`.
    void endSheet(SheetId sheet) override;
    std::vector<Alert> endedSheets;
    SheetId lastSheet = 0;
    // The download list as last shown or refreshed, and how often it was brought forward.
    std::vector<DownloadListItem> downloadList;
    std::function<void(std::size_t, DownloadButton)> downloadListChosen;
    int downloadListPresented = 0;
    void showDownloadList(const std::vector<DownloadListItem>& items,
                          std::function<void(std::size_t, DownloadButton)> chosen, bool present) override {
        if (!present && downloadListPresented == 0) return;
        downloadList = items;
        downloadListChosen = std::move(chosen);
        if (present) ++downloadListPresented;
    }

    void log(const std::string& event) {
        if (eventLog) eventLog->push_back(event);
    }
    // Ends the oldest pending sheet with the response (and field text, and the check box's state).
    void answerSheet(ModalResponse response, const std::string& fieldText = {}, bool suppressionChecked = false);
};

// A main queue with a virtual clock. Work posted from other threads waits
// until the test pumps the queue.
class FakeMainQueue final : public MainQueue {
public:
    void async(std::function<void()> work) override;
    void asyncAfter(double seconds, std::function<void()> work) override;
    std::unique_ptr<Timer> scheduledRepeatingTimer(double interval, std::function<void()> work) override;

    double now = 0;
    // Runs everything due at the current time (and what that posts). Returns how many ran.
    int runUntilIdle();
    // Moves the clock forward, running work as it comes due.
    void advance(double seconds);
    // Waits (really) until work from another thread arrives or the timeout passes; then runs it.
    bool waitAndRun(double timeoutSeconds = 10);
    std::vector<double> delays;          // delay of every asyncAfter call, in order
    std::vector<double> timerIntervals;  // interval of every repeating timer, in order
    std::vector<std::string>* eventLog = nullptr;

private:
    struct Task {
        double due;
        long sequence;
        std::function<void()> work;
        std::shared_ptr<bool> alive;  // timers: cleared when the timer is destroyed
        double interval = 0;
    };
    bool runOneDue();
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Task> tasks_;
    long sequence_ = 0;
};

class FakeWorkspace final : public Workspace {
public:
    std::vector<std::string> opened;
    std::vector<std::string> shownInFolder;
    std::optional<std::string> downloadFolder;
    bool result = true;
    void showInFolder(const std::string& path, std::function<void(bool)> done) override {
        shownInFolder.push_back(path);
        if (done) done(result);
    }
    std::optional<std::string> desktopDownloadFolder() const override { return downloadFolder; }
    std::vector<std::string>* eventLog = nullptr;
    bool openURL(const Url& url) override {
        opened.push_back(url.absoluteString());
        if (eventLog) eventLog->push_back("openURL " + url.absoluteString());
        return result;
    }
};

class FakePasteboard final : public Pasteboard {
public:
    std::vector<std::string> calls;
    std::optional<std::string> contents;
    void clearContents() override {
        calls.push_back("clearContents");
        contents.reset();
    }
    void setString(const std::string& text) override {
        calls.push_back("setString");
        contents = text;
    }
};

class FakeBundle final : public Bundle {
public:
    std::map<std::string, PlistValue> info;
    std::string path = "/opt/Quillbay.app";
    std::optional<PlistValue> objectForInfoDictionaryKey(const std::string& key) const override {
        auto it = info.find(key);
        if (it == info.end()) return std::nullopt;
        return it->second;
    }
    std::string bundlePath() const override { return path; }
    // Empty: the program inside the bundle, as an installed app runs.
    std::string executable;
    std::string executablePath() const override { return executable.empty() ? path + "/quillbay" : executable; }
};

class FakeProcessInfo final : public ProcessInfo {
public:
    std::map<std::string, std::string> env;
    int pid = 4242;
    std::map<std::string, std::string> environment() const override { return env; }
    int processIdentifier() const override { return pid; }
};

class FakeStandardError final : public StandardError {
public:
    std::vector<std::string> writes;
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
};

// Real files under a test directory, with switches for the failures a test needs.
class FakeFileManager final : public FileManager {
public:
    std::string tempDir;                       // default: a fresh directory per instance
    std::set<std::string> unwritablePaths;     // isWritableFileAtPath answers false for these
    std::set<std::string> unreplaceablePaths;  // canReplaceItemAtPath answers false for these
    bool failAtomicWrites = false;
    std::vector<std::string> atomicWrites;                   // paths written atomically
    std::vector<std::pair<std::string, std::string>> moves;  // every moveItem, in order
    mutable std::vector<std::thread::id> digestThreads;      // the thread of every digest taken
    FakeFileManager();
    ~FakeFileManager() override;
    std::string temporaryDirectory() const override { return tempDir; }
    bool isWritableFileAtPath(const std::string& path) const override;
    bool fileExistsAtPath(const std::string& path) const override;
    std::optional<std::string> contentsAtPath(const std::string& path) const override;
    bool createDirectoryAtPath(const std::string& path) override;
    bool removeItemAtPath(const std::string& path) override;
    bool canReplaceItemAtPath(const std::string& path) const override;
    bool moveItem(const std::string& from, const std::string& to) override;
    bool writeFileAtomically(const std::string& path, std::string_view bytes) override;
    bool writeFile(const std::string& path, std::string_view bytes) override;
    std::optional<std::string> sha256HexOfFile(const std::string& path) const override;
    bool hasValidSignature(const std::string& path, std::string_view publicKey,
                           std::string_view signature) const override;
};

struct Launch {
    std::string executable;
    std::vector<std::string> arguments;
};

class FakeTaskLauncher final : public TaskLauncher {
public:
    std::vector<Launch> launches;
    bool result = true;
    bool launch(const std::string& executable, const std::vector<std::string>& arguments) override {
        launches.push_back({executable, arguments});
        return result;
    }
};

// Records requests; the test completes them (on any thread) with canned answers.
class FakeHTTPSession final : public HTTPSession {
public:
    std::vector<HTTPRequest> dataRequests;
    std::vector<DataCompletion> dataCompletions;
    std::vector<std::string> downloadURLs;
    std::vector<DownloadCompletion> downloadCompletions;
    void dataTask(const HTTPRequest& request, DataCompletion completion) override {
        dataRequests.push_back(request);
        dataCompletions.push_back(std::move(completion));
    }
    void downloadTask(const Url& url, DownloadCompletion completion) override {
        downloadURLs.push_back(url.absoluteString());
        downloadCompletions.push_back(std::move(completion));
    }
};

struct ShownNotification {
    Notification notification;
    std::function<void(std::optional<std::size_t>)> onActivated;
    bool withdrawn = false;
};

class FakeNotifications final : public Notifications {
public:
    std::vector<ShownNotification> shown;  // the id of each is its index + 1
    Id show(const Notification& notification, std::function<void(std::optional<std::size_t>)> onActivated) override {
        shown.push_back({notification, std::move(onActivated), false});
        return shown.size();
    }
    void withdraw(Id id) override {
        if (id >= 1 && id <= shown.size()) shown[id - 1].withdrawn = true;
    }
};

class FakeNetworkMonitor final : public NetworkMonitor {
public:
    std::function<void()> handler;
    void setBecameAvailableHandler(std::function<void()> value) override { handler = std::move(value); }
    // The system reports the network back.
    void becameAvailable() {
        if (handler) handler();
    }
};

// All fakes together. `http` can be swapped for a real session.
struct FakePlatform {
    FakeApplication application;
    FakeWebEngine webEngine;
    FakeMainQueue mainQueue;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    FakeBundle bundle;
    FakeProcessInfo processInfo;
    FakeStandardError standardError;
    FakeFileManager fileManager;
    FakeTaskLauncher taskLauncher;
    FakeHTTPSession fakeHTTP;
    HTTPSession* http = &fakeHTTP;
    FakeNotifications notifications;
    posix::PosixDownloadFiles downloadFiles;
    FakeNetworkMonitor networkMonitor;
    std::vector<std::string> events;  // a shared log of ordered calls

    FakePlatform() {
        application.eventLog = &events;
        workspace.eventLog = &events;
        webEngine.eventLog = &events;
        mainQueue.eventLog = &events;
    }
    Platform platform() {
        return Platform{application, webEngine,     mainQueue,     workspace,     pasteboard,
                        bundle,      processInfo,   standardError, fileManager,   taskLauncher,
                        *http,       notifications, downloadFiles, networkMonitor};
    }
};

}  // namespace qb::fake
