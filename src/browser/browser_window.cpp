/*
 * Runs one browser window: it joins a web view to a toolkit window and answers the events of both
 * as their delegate. What a page asks for, such as a popup, a download, a dialog or a permission,
 * passes a policy function or a gate and is then allowed, refused or put to the user in a sheet.
 * Callbacks that need the window hold a weak pointer, and many find their entry again by token or
 * key, so a late answer has nothing to act on. State that belongs to one page is dropped when the
 * next one commits. An opener owns its popups, which point back to it weakly.
 */
#include "browser/browser_window.h"

#include <algorithm>
#include <utility>

#include "browser/builtin_pages.h"
#include "browser/context_menu.h"
#include "browser/download_policy.h"
#include "browser/leave_page.h"
#include "browser/navigation_policy.h"
#include "browser/origin_bar.h"
#include "browser/page_failure.h"
#include "browser/popup_windows.h"

namespace qb {

namespace {
constexpr unsigned kBrowserStyleMask =
    WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Miniaturizable | WindowStyle::Resizable;
// For the loads this window starts itself: a new-window request turned into a load in place, and
// the reload after a crash.
constexpr double kRequestTimeout = 60;
}  // namespace

// The object must be owned by a shared_ptr, as createWebView() does with make_shared: the
// callbacks set up later rely on weak_from_this(), which yields nothing without such an owner and
// nothing yet inside this constructor.
Browser::Browser(Platform& platform, const StartupConfig& config, const WebViewConfiguration& webConfiguration,
                 Rect frame, bool isPopup)
    : platform_(platform), config_(config), isPopup_(isPopup) {
    web_ = platform_.webEngine.newWebView(Rect{0, 0, 0, 0}, webConfiguration);
    window_ = platform_.application.newWindow(frame, kBrowserStyleMask);
    web_->setNavigationDelegate(this);
    web_->setUIDelegate(this);
    web_->setAllowsBackForwardNavigationGestures(!isPopup);
    web_->setAllowsMagnification(true);
    window_->setTitle(std::string(kInitialTitle));
    window_->setMinSize(kMinSize);
    window_->setContentView(*web_);
    window_->setDelegate(this);
    // window_ owns the window and the destructor decides when it goes, so closing must not free
    // it.
    window_->setReleasedWhenClosed(false);
}

// By the time this runs weak_from_this() has expired, so sheets and timers still pending find no
// window when they lock their pointer.
Browser::~Browser() {
    // Its messages go with the window that shows them.
    downloadMessages_.clear();
    // Popups still open go with their opener; their windows would otherwise
    // outlive every owner. Their parent link has already expired, so their
    // close does not come back here.
    auto orphans = std::move(popups);
    for (const auto& popup : orphans) popup->window().close();
    orphans.clear();
    // Cut before the window and the view are destroyed, so that neither can call into a
    // half-destroyed object on its way out.
    window_->setDelegate(nullptr);
    web_->setNavigationDelegate(nullptr);
    web_->setUIDelegate(nullptr);
    // The window goes before the view it shows.
    window_.reset();
    web_.reset();
}

// --- navigation policy -----------------------------------------------------

NavigationActionPolicy Browser::decidePolicyForNavigationAction(WebView&, const NavigationAction& action) {
    const NavigationDecision decision =
        decideNavigation(action.url, action.targetFrame, hasParent(), action.navigationType, config_.kInApp);
    if (decision == NavigationDecision::openExternally) {
        // The decision vouches for the URL being there. The navigation is cancelled even when
        // handOff() opens nothing, so the page stays where it is.
        handOff(*action.url, action.userAction);
        return NavigationActionPolicy::Cancel;
    }
    return NavigationActionPolicy::Allow;
}

// --- hand-offs to the system ------------------------------------------------

namespace {
constexpr const char* kAskOtherProgram = "외부 프로그램에서 여시겠습니까?";
constexpr const char* kOpenButton = "열기";
constexpr const char* kCancelHandOffButton = "취소";
}  // namespace

// Opens a URL outside the app, at once or after a question, depending on its kind. The kind is
// looked at first, so the gate is not asked about a URL that can never go out. A refusal is
// silent.
void Browser::handOff(const Url& url, std::uint64_t userAction) {
    const HandOffKind kind = handOffKind(url);
    if (kind == HandOffKind::never || !handOffGate_.take(userAction)) return;
    if (kind == HandOffKind::withoutAsking) {
        platform_.workspace.openURL(url);
        return;
    }
    Alert alert;
    alert.messageText = kAskOtherProgram;
    alert.informativeText = url.scheme();
    alert.buttons = {kOpenButton, kCancelHandOffButton};
    // Buttons count from 0, so the default is the cancel button, and pressing Return opens
    // nothing.
    alert.defaultButton = 1;
    const std::uint64_t question = ++lastHandOffQuestion_;
    // Entered before the sheet begins, with 0 until the sheet's id is known, because an answer
    // given inside beginSheetModal() counts only if it finds its entry.
    handOffQuestions_[question] = 0;
    std::weak_ptr<Browser> weak = weak_from_this();
    const SheetId sheet =
        platform_.application.beginSheetModal(alert, *window_, [weak, url, question](AlertResult result) {
            auto self = weak.lock();
            // erase() returns 0 when didCommitNavigation() has withdrawn the question, so a late
            // answer opens nothing.
            if (!self || !self->handOffQuestions_.erase(question)) return;
            if (result.response == kAlertFirstButtonReturn) self->platform_.workspace.openURL(url);
        });
    // The sheet may have been answered at once.
    if (const auto asked = handOffQuestions_.find(question); asked != handOffQuestions_.end()) asked->second = sheet;
}

void Browser::openLinkInBrowser(WebView&, const Url& url, std::uint64_t userAction) {
    // Only what goes out without a question; the menu offers nothing else.
    if (linkOpensInBrowser(url)) handOff(url, userAction);
}

// --- popup windows ---------------------------------------------------------

WebView* Browser::createWebView(WebView& webView, const WebViewConfiguration& configuration,
                                const NavigationAction& action, const WindowFeatures& features) {
    // Every case but openPopup returns null, meaning no new view. Loading in place replaces the
    // page that asked. That case and the external one read action.url directly, so
    // decideNewWindow() may choose them only when there is a URL.
    switch (decideNewWindow(action.url, action.navigationType, config_.kInApp)) {
    case NewWindowDecision::loadInPlace:
        webView.loadRequest(URLRequest{*action.url, CachePolicy::UseProtocolCachePolicy, kRequestTimeout});
        return nullptr;
    case NewWindowDecision::openExternally: handOff(*action.url, action.userAction); return nullptr;
    case NewWindowDecision::openPopup: break;
    }
    const Size size = popupContentSize(features.width, features.height, platform_.application.screenWorkArea());
    auto popup = std::make_shared<Browser>(platform_, config_, configuration, Rect{0, 0, size.width, size.height},
                                           /*isPopup=*/true);
    // Linked before the engine loads into it, so its first navigation is judged as a popup's.
    popup->parent = weak_from_this();
    // The popup works with its opener's kept permissions and zoom levels, so that a site is
    // treated alike in both windows.
    popup->setSitePermissions(sitePermissions_);
    popup->setZoomStore(zoomLevels_);
    // From here the opener's list keeps the popup alive; the pointer returned below does not own
    // it.
    popups.push_back(popup);
    popup->window().center();
    popup->window().makeKeyAndOrderFront();
    return &popup->web();
}

void Browser::webViewDidClose(WebView&) {
    // Only a window a script opened closes at its page's request; the main
    // window would otherwise vanish while the app runs on without it.
    if (isPopup_) window_->close();
}

void Browser::windowWillClose(Window&) {
    auto opener = parent.lock();
    // There is no opener for the main window, nor for a popup closed by its opener's destructor.
    // Neither is in a list that needs changing.
    if (!opener) return;
    // Keep ourselves alive until the toolkit's callback has returned; the
    // window must not be destroyed from inside its own signal.
    auto self = shared_from_this();
    // This may drop the last owner but self, so self has to be taken before it.
    std::erase_if(opener->popups, [this](const std::shared_ptr<Browser>& popup) { return popup.get() == this; });
    // The queue receives the last reference, and the destructor runs on a later turn, when this
    // callback is over.
    platform_.mainQueue.async([self = std::move(self)]() mutable { self.reset(); });
}

// --- load events -----------------------------------------------------------

void Browser::didCommitNavigation(WebView& webView) {
    // The throttle's account is about one page's dialogs, so the new page is announced before
    // anything else is updated.
    dialogThrottle_.pageChanged();
    // The end messages were about the page before; the page shown again after
    // its process ended is the same page.
    if (!std::exchange(keepMessagesOnCommit_, false)) {
        // Moved out before being cleared, so a view that calls back while it goes finds the member
        // already empty.
        auto messages = std::exchange(downloadMessages_, {});
        messages.clear();
    }
    withdrawPermissionQuestions();
    const std::optional<Url> url = webView.url();
    // A page of the same host may still be the one the user followed (a
    // "launching the program" page); another site's must not inherit the question.
    std::optional<std::string> host = url ? url->host() : std::nullopt;
    // An unknown host counts as a change. Going from one page of host A to another keeps the
    // question open; going on to host B ends it.
    if (!host || host != committedHost_) {
        // The map is emptied first: should endSheet() run a sheet's handler, its erase() finds
        // nothing and no URL is opened.
        for (const auto& [question, sheet] : std::exchange(handOffQuestions_, {}))
            platform_.application.endSheet(sheet);
    }
    committedHost_ = std::move(host);
    offlineReload_.committed(url ? url->absoluteString() : "");
    // The mark lasts only while the reloaded address is the one shown. Once another page commits,
    // a later crash is no longer taken for a repeat.
    if (reloadedAfterCrash_ && (!url || url->absoluteString() != *reloadedAfterCrash_)) reloadedAfterCrash_.reset();
    window_->setOriginBar(originBarContent(url, config_.kHost));
    // The level belongs to the URL and not to the view, so it is looked up again for each page
    // that commits.
    if (zoomLevels_) webView.setPageZoom(zoomLevels_->levelFor(url));
}

void Browser::didFinishNavigation(WebView& webView) {
    // A missing or empty title leaves the window's title as it was.
    auto title = webView.title();
    if (title && !title->empty()) window_->setTitle(*title);
}

void Browser::didFailProvisionalNavigation(WebView& webView, const LoadError& error) {
    // A load that was cancelled, or that a policy decision ended, such as a hand-off, is no
    // failure. An error page here would cover a page that is still good.
    if (error.code == kLoadErrorCancelled || error.code == kLoadErrorFrameLoadInterruptedByPolicyChange) return;
    if (hasParent()) return;
    // A refused certificate is not a missing network; its page offers no way on.
    if (error.insecureConnection) {
        // The failing URL may be missing or have no host; the page is then made with an empty host
        // name.
        const std::optional<std::string> host = error.failingURL ? error.failingURL->host() : std::nullopt;
        webView.loadHTMLString(insecureConnectionPageHTML(host.value_or("")));
        return;
    }
    showOfflinePage(webView, error.failingURL);
}

void Browser::showOfflinePage(WebView& webView, const std::optional<Url>& failedURL) {
    // The offline page has no title, and the window must not go on naming
    // the page it left.
    window_->setTitle(std::string(kInitialTitle));
    // Without the failed address there is nothing to try again, so neither the tracker nor the
    // network handler is set up.
    if (!failedURL) {
        webView.loadHTMLString(config_.offlineHTML);
        return;
    }
    // In the failed page's place, so that history stays as it was: back
    // returns to the page before.
    offlineReload_.offlinePageShown(failedURL->absoluteString());
    // The tracker above is told before this load starts, because the load's own commit reports to
    // it through committed().
    webView.loadAlternateHTMLString(config_.offlineHTML, *failedURL);
    std::weak_ptr<Browser> weak = weak_from_this();
    platform_.networkMonitor.setBecameAvailableHandler([weak] {
        if (auto self = weak.lock()) self->networkBecameAvailable();
    });
}

void Browser::networkBecameAvailable() {
    // The offline page was loaded under the failed address, which is why a plain reload tries that
    // address again. The tracker decides whether a reload is still due.
    if (offlineReload_.networkBecameAvailable()) web_->reload();
}

// --- downloads -------------------------------------------------------------

void Browser::decideDownload(const DownloadRequest& request, std::function<void(DownloadPolicy)> decided) {
    // The qb:: is needed: inside this method the plain name would find the member and not the
    // policy function. The policy judges the request itself, and the gate further down then judges
    // it by the user action behind it. Each path answers at once or parks the callback in
    // downloadsAsking_.
    switch (qb::decideDownload(request, hasParent(), config_.kInApp)) {
    case DownloadDecision::save: break;
    case DownloadDecision::openExternally:
        handOff(*request.url, request.userAction);
        decided(DownloadPolicy::Cancel);
        return;
    case DownloadDecision::refuse: decided(DownloadPolicy::Cancel); return;
    }
    switch (downloadGate_.request(request.userAction)) {
    case DownloadActivation::allow: decided(DownloadPolicy::Save); return;
    case DownloadActivation::refuse: decided(DownloadPolicy::Cancel); return;
    // A sheet is already open, so the request only joins the list. With three requests waiting,
    // one press of the first button saves all three.
    case DownloadActivation::waitForAnswer: downloadsAsking_.push_back(std::move(decided)); return;
    case DownloadActivation::ask: break;
    }
    // Queued before the sheet begins, so that an answer given at once finds this request too.
    downloadsAsking_.push_back(std::move(decided));
    std::weak_ptr<Browser> weak = weak_from_this();
    platform_.application.beginSheetModal(multipleDownloadsAlert(), *window_,
                                          [weak, userAction = request.userAction](AlertResult result) {
                                              auto self = weak.lock();
                                              if (!self) return;
                                              const bool allowed = result.response == kAlertFirstButtonReturn;
                                              // The gate learns the answer before the waiting
                                              // callbacks run, so a request that one of them sets
                                              // off is judged by it.
                                              self->downloadGate_.answer(userAction, allowed);
                                              // Taken out of the member first: a callback that
                                              // leads to a new waiting request then adds to a
                                              // fresh list, not to the one being walked.
                                              auto waiting = std::exchange(self->downloadsAsking_, {});
                                              for (auto& answer : waiting)
                                                  answer(allowed ? DownloadPolicy::Save : DownloadPolicy::Cancel);
                                          });
}

void Browser::showDownloadMessage(const DownloadMessage& message,
                                  std::function<void(DownloadButton, std::function<void()>)> chosen) {
    DownloadBarView* bar = window_->downloadBar();
    // A window without a download bar drops the message, and chosen is never called.
    if (!bar) return;
    // A new message clears away the earlier ones whose kind need not stay.
    std::erase_if(downloadMessages_,
                  [](const ShownDownloadMessage& shown) { return !downloadMessageStays(shown.kind); });
    // Tokens only count up, so a timer or callback left over from a removed message cannot hit a
    // newer one.
    const std::uint64_t token = ++downloadMessageTokens_;
    std::weak_ptr<Browser> weak = weak_from_this();
    // Goes to the caller with every button press, as its way to report back to this message. If
    // the message has gone by then, no token matches and nothing happens.
    auto noProgram = [weak, token] {
        auto self = weak.lock();
        if (!self) return;
        for (auto& shown : self->downloadMessages_) {
            if (shown.token == token) shown.view->reportNoProgram();
        }
    };
    auto view = bar->showMessage(
        message, [noProgram, chosen = std::move(chosen)](DownloadButton button) { chosen(button, noProgram); },
        [weak, token] {
            if (auto self = weak.lock()) self->removeDownloadMessage(token);
        });
    downloadMessages_.push_back({token, message.kind, std::move(view)});
    // The wait starts only after the message is in the list, where the timer will look for it.
    expireDownloadMessage(token);
}

// Timers are not called off when a message goes early; one that fires for a missing token just
// stops.
void Browser::expireDownloadMessage(std::uint64_t token) {
    std::weak_ptr<Browser> weak = weak_from_this();
    platform_.mainQueue.asyncAfter(kDownloadMessageSeconds, [weak, token] {
        auto self = weak.lock();
        if (!self) return;
        const auto shown = std::find_if(self->downloadMessages_.begin(), self->downloadMessages_.end(),
                                        [token](const ShownDownloadMessage& m) { return m.token == token; });
        if (shown == self->downloadMessages_.end()) return;
        // Not while the user may be reading it.
        if (shown->view->pointerOver()) {
            // This starts another full wait of kDownloadMessageSeconds, so the message stays until
            // a timer fires with the pointer elsewhere.
            self->expireDownloadMessage(token);
            return;
        }
        self->removeDownloadMessage(token);
    });
}

void Browser::removeDownloadMessage(std::uint64_t token) {
    // Taken out first: the view may call back while it goes.
    std::vector<ShownDownloadMessage> gone;
    for (auto it = downloadMessages_.begin(); it != downloadMessages_.end();) {
        if (it->token == token) {
            // The local vector destroys the view when the function returns, and by then the list
            // is whole again.
            gone.push_back(std::move(*it));
            it = downloadMessages_.erase(it);
        } else {
            ++it;
        }
    }
}

bool Browser::isFocused() const { return platform_.application.keyWindow() == window_.get(); }

// --- script dialogs --------------------------------------------------------

namespace {
constexpr const char* kOKButton = "확인";
constexpr const char* kCancelButton = "취소";
constexpr const char* kSuppressDialogs = "이 페이지에서 대화상자를 더 이상 표시하지 않음";
}  // namespace

// The shared path of alert, confirm and prompt: the throttle decides first, and only then is a
// sheet shown.
void Browser::showScriptDialog(Alert alert, std::function<void(const AlertResult&)> answer) {
    const DialogDecision decision = dialogThrottle_.dialogRequested();
    if (decision.answerAsCancelled) {
        // The page gets the second button without a sheet: confirm yields false, prompt yields no
        // text, and alert simply returns.
        answer(AlertResult{kAlertSecondButtonReturn, {}, false});
        return;
    }
    if (decision.offerSuppression) alert.suppressionCheckbox = kSuppressDialogs;
    std::weak_ptr<Browser> weak = weak_from_this();
    platform_.application.beginSheetModal(alert, *window_, [weak, answer = std::move(answer)](AlertResult result) {
        // Only the throttle's account needs the window. The answer is passed on even when the
        // window has gone, so that the completion handler is not dropped.
        if (auto self = weak.lock()) self->pageDialogEnded(result.suppressionChecked);
        answer(result);
    });
}

// Books the end of a dialog or a print panel. The token tells the throttle, once the delay is
// over, which of them the timer belonged to.
void Browser::pageDialogEnded(bool suppress) {
    const std::uint64_t token = dialogThrottle_.dialogEnded(suppress);
    std::weak_ptr<Browser> weak = weak_from_this();
    platform_.mainQueue.asyncAfter(DialogThrottle::kCloseFollowSeconds, [weak, token] {
        if (auto browser = weak.lock()) browser->dialogThrottle_.closeFollowOver(token);
    });
}

// Printing goes through the same throttle as the dialogs. The end is booked by printPanelDidEnd(),
// so the two must stay a pair.
bool Browser::shouldRunPrintPanel(WebView&, std::uint64_t userAction) {
    return dialogThrottle_.printRequested(userAction);
}

// A print panel has no box for suppressing dialogs, hence false.
void Browser::printPanelDidEnd(WebView&) { pageDialogEnded(false); }

void Browser::runJavaScriptAlertPanel(WebView&, const std::string& message, std::function<void()> completionHandler) {
    Alert alert;
    alert.messageText = message;
    // The result is ignored, since an alert only needs to know that it is over, whether shown or
    // suppressed.
    showScriptDialog(std::move(alert), [handler = std::move(completionHandler)](const AlertResult&) { handler(); });
}

void Browser::runJavaScriptConfirmPanel(WebView&, const std::string& message,
                                        std::function<void(bool)> completionHandler) {
    Alert alert;
    alert.messageText = message;
    // The order matters: the handler takes the first button as yes, and a suppressed dialog is
    // answered with the second.
    alert.buttons = {kOKButton, kCancelButton};
    showScriptDialog(std::move(alert), [handler = std::move(completionHandler)](const AlertResult& result) {
        handler(result.response == kAlertFirstButtonReturn);
    });
}

void Browser::runJavaScriptTextInputPanel(WebView&, const std::string& prompt,
                                          const std::optional<std::string>& defaultText,
                                          std::function<void(std::optional<std::string>)> completionHandler) {
    Alert alert;
    alert.messageText = prompt;
    alert.buttons = {kOKButton, kCancelButton};
    // A prompt without a default starts with an empty field.
    alert.accessoryTextField = defaultText.value_or("");
    showScriptDialog(std::move(alert), [handler = std::move(completionHandler)](const AlertResult& result) {
        if (result.response == kAlertFirstButtonReturn) {
            handler(result.accessoryText);
        } else {
            // Cancelling gives no value instead of empty text, because a page's prompt() tells
            // null from "".
            handler(std::nullopt);
        }
    });
}

// --- leave-page question, closing and crashes ----------------------------------

void Browser::runBeforeUnloadConfirmPanel(WebView&, std::function<void(bool)> completionHandler) {
    // A quit may ask a page whose window is off screen.
    if (!window_->isVisible()) window_->makeKeyAndOrderFront();
    // This question does not pass the dialog throttle, so it is put even to the user who has
    // suppressed the page's dialogs. The handler needs nothing of the window and therefore runs
    // without a weak pointer.
    platform_.application.beginSheetModal(
        leavePageAlert(), *window_,
        [handler = std::move(completionHandler)](AlertResult result) { handler(leavesPage(result)); });
}

bool Browser::windowShouldClose(Window&) {
    // When the hook is set it takes over the whole decision: the window stays open, and whoever
    // set the hook has to close it.
    if (closeRequested) {
        closeRequested();
        return false;
    }
    // A main window without the hook closes straight away, with no question to the page.
    if (!isPopup_) return true;
    // The page may ask first; the window closes only when it lets go.
    std::weak_ptr<Browser> weak = weak_from_this();
    web_->tryClose([weak](bool closed) {
        auto self = weak.lock();
        if (self && closed) self->window_->close();
    });
    return false;
}

// Either reloads after a crash or shows the crash page. Take a page that crashes for the first
// time: no mark matches its address. If it is reloaded, the mark is set and survives the commit of
// that same address, so a second crash there reaches reloadsAfterCrash() as a repeat.
void Browser::webContentProcessDidTerminate(WebView& webView, const WebProcessTermination& termination) {
    // Set before either load below, since both lead to a commit that would otherwise clear the
    // download messages.
    keepMessagesOnCommit_ = true;
    const std::optional<Url> shown = webView.url();
    const std::optional<Url> target = crashReloadTarget(shown, config_.kStart, isPopup_);
    // True only when the target is the very address shown, not another one chosen in its place.
    const bool shownReloadable = target && shown && target->absoluteString() == shown->absoluteString();
    const CrashFacts facts{termination.time, termination.lastUserActionTime,
                           reloadedAfterCrash_ && shown && *reloadedAfterCrash_ == shown->absoluteString(),
                           shownReloadable};
    if (reloadsAfterCrash(facts)) {
        // reloadsAfterCrash() may say yes only when there is a target, because it is read here
        // without a further test.
        reloadedAfterCrash_ = target->absoluteString();
        webView.loadRequest(URLRequest{*target, CachePolicy::UseProtocolCachePolicy, kRequestTimeout});
        return;
    }
    webView.loadHTMLString(crashPageHTML(target));
}

// --- site permissions and notifications ----------------------------------------

PermissionDecision Browser::permissionDecision(const PermissionRequest& request) const {
    // Without a store there is nothing to look up and nowhere to keep an answer, so the request is
    // refused and no question is put.
    if (!sitePermissions_) return PermissionDecision::deny;
    return sitePermissions_->decide(request, config_.kStart, config_.kInApp);
}

std::optional<PermissionState> Browser::permissionState(WebView&, const PermissionRequest& request) {
    // The kept answers, so that a page reads what its requests will get.
    return qb::permissionState(permissionDecision(request));
}

void Browser::decidePermission(WebView&, const PermissionRequest& request,
                               std::function<void(bool allowed)> decisionHandler) {
    // A kept or fixed decision is answered at once; only an open one goes on to the sheet.
    switch (permissionDecision(request)) {
    case PermissionDecision::allow: decisionHandler(true); return;
    case PermissionDecision::deny: decisionHandler(false); return;
    case PermissionDecision::ask: break;
    }
    // Asked only for an origin with a host; the decision saw to that.
    const auto key = std::make_pair(permissionOrigin(*request.origin).value_or(""), request.kind);
    // The first request for an origin and kind creates the entry. Later ones add their handler and
    // return below, so three requests for the same thing make one sheet whose answer goes to all
    // three.
    auto& waiting = pendingPermissions_[key];
    waiting.handlers.push_back(std::move(decisionHandler));
    if (waiting.handlers.size() > 1) return;

    const PermissionQuestion question = permissionQuestion(request.kind, request.origin->host().value_or(""));
    Alert alert;
    alert.messageText = question.messageText;
    alert.informativeText = question.informativeText;
    alert.buttons = {kAllowPermissionButton, kDenyPermissionButton};
    // Return denies: a key meant for the page never grants a power.
    alert.defaultButton = 1;
    std::weak_ptr<Browser> weak = weak_from_this();
    // The reference waiting must not be used from here on, since an answer given at once erases
    // the entry it refers to. That is why the entry is looked up again after the call.
    const SheetId sheet =
        platform_.application.beginSheetModal(alert, *window_, [weak, request, key](AlertResult result) {
            auto self = weak.lock();
            if (!self) return;
            const auto pending = self->pendingPermissions_.find(key);
            // The entry is missing when the page was left in the meantime: its handlers have had
            // their refusal, and this answer is neither passed on nor remembered.
            if (pending == self->pendingPermissions_.end()) return;
            // The handlers are moved out and the entry erased before any of them runs, so a
            // handler that leads to a new request starts a new entry.
            auto handlers = std::move(pending->second.handlers);
            self->pendingPermissions_.erase(pending);
            const bool allowed = result.response == kAlertFirstButtonReturn;
            // Remembered before the handlers run, so that a request made from inside one of them
            // is decided with this answer already kept.
            if (self->sitePermissions_)
                self->sitePermissions_->remember(request, allowed ? PermissionAnswer::allow : PermissionAnswer::deny);
            for (auto& handler : handlers) handler(allowed);
        });
    // The sheet may have been answered at once.
    if (const auto pending = pendingPermissions_.find(key); pending != pendingPermissions_.end())
        pending->second.question = sheet;
}

void Browser::withdrawPermissionQuestions() {
    // The page that asked is gone: the next one must not find its question,
    // nor be given its answer. Nothing is kept.
    auto withdrawn = std::exchange(pendingPermissions_, {});
    // The member is empty by now, so a sheet callback set off by endSheet() finds no entry, and
    // each handler gets its one answer, false, from this loop.
    for (auto& [key, pending] : withdrawn) {
        platform_.application.endSheet(pending.question);
        for (auto& handler : pending.handlers) handler(false);
    }
}

// Returns the function that withdraws the notification, or an empty one when nothing was shown, so
// a caller has to test it before calling.
std::function<void()> Browser::showNotification(WebView&, const PageNotification& notification,
                                                std::function<void()> clicked) {
    // The engine may still hold a permission the user has taken back since;
    // only a page allowed now reaches the desktop.
    const PermissionRequest request{PermissionKind::notifications, notification.origin};
    // Anything short of allow is refused here, an undecided origin included; a notification never
    // opens the permission question.
    if (!sitePermissions_ ||
        sitePermissions_->decide(request, config_.kStart, config_.kInApp) != PermissionDecision::allow)
        return {};
    // Comes after the permission test, so a notification refused there does not reach the rate
    // limit.
    if (!notificationRate_.admit(notification.time)) return {};
    std::weak_ptr<Browser> weak = weak_from_this();
    Notifications& notifications = platform_.notifications;
    const Notification shown{cutToCharacters(notification.title, kMaxNotificationTitleCharacters),
                             cutToCharacters(notification.body, kMaxNotificationBodyCharacters),
                             {}};
    const Notifications::Id id =
        notifications.show(shown, [weak, clicked = std::move(clicked)](std::optional<std::size_t>) {
            auto self = weak.lock();
            if (!self) return;
            // The window comes to the front before the page hears of the click.
            self->window_->makeKeyAndOrderFront();
            if (clicked) clicked();
        });
    // Holds the notification service by reference and not this window, so it still works when the
    // window is gone, but the platform's service must outlive it.
    return [&notifications, id] { notifications.withdraw(id); };
}

}  // namespace qb
