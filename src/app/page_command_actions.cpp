/*
 * Carries out the menu's page commands. Most act on the page web() picks, looked up anew at each
 * call, so a popup in front gets the command; goHome() addresses the main window whatever is in
 * front.
 */
#include "app/app_delegate.h"
#include "app/page_commands.h"

namespace qb {

// With no key window, or one that holds no web view, the main page takes the command, so main has
// to be set by then.
WebView& AppDelegate::web() const {
    if (Window* key = platform_.application.keyWindow()) {
        if (WebView* view = key->contentWebView()) return *view;
    }
    return main->web();
}

void AppDelegate::goHome() {
    main->window().makeKeyAndOrderFront();
    main->web().loadRequest(URLRequest{config_.kStart, CachePolicy::UseProtocolCachePolicy, kFirstLoadTimeout});
}

void AppDelegate::goBack() { web().goBack(); }
void AppDelegate::goForward() { web().goForward(); }
void AppDelegate::reload() { web().reload(); }

void AppDelegate::zoomIn() {
    WebView& view = web();
    view.setPageZoom(zoomedIn(view.pageZoom()));
}

void AppDelegate::zoomOut() {
    WebView& view = web();
    view.setPageZoom(zoomedOut(view.pageZoom()));
}

void AppDelegate::zoomReset() { web().setPageZoom(kResetPageZoom); }

void AppDelegate::openInBrowser() {
    auto url = web().url();
    if (!url) return;
    if (opensInBrowser(url->scheme())) platform_.workspace.openURL(*url);
}

void AppDelegate::copyLink() {
    auto url = web().url();
    if (!url) return;
    platform_.pasteboard.clearContents();
    platform_.pasteboard.setString(url->absoluteString());
}

}  // namespace qb
