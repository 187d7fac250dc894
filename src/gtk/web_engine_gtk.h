#pragma once

// The web engine on WebKitGTK: one web context for the whole run, and the
// configurations views are built with. Main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/rendering_policy.h"
#include "gtk/gobject_ptr.h"
#include "platform/toolkit.h"
#include "platform/web_view.h"

namespace qb::gtk {

class DownloadsGtk;
class WebViewGtk;

// What a configuration carries into the views built with it.
struct WebViewSettings {
    bool javaScriptCanOpenWindowsAutomatically = false;
    std::optional<std::string> applicationNameForUserAgent;
};

class WebViewConfigurationGtk final : public WebViewConfiguration {
public:
    WebViewConfigurationGtk() = default;
    // The configuration of a new-window request: the opener's settings, tied to its view.
    WebViewConfigurationGtk(WebViewSettings settings, WebKitWebView* relatedView);

    // The data store is always the persistent one; a configuration cannot ask for less.
    void useDefaultDataStore() override {}
    void setJavaScriptCanOpenWindowsAutomatically(bool allowed) override {
        settings_.javaScriptCanOpenWindowsAutomatically = allowed;
    }
    void setApplicationNameForUserAgent(const std::string& name) override {
        settings_.applicationNameForUserAgent = name;
    }

    const WebViewSettings& settings() const { return settings_; }
    WebKitWebView* relatedView() const { return relatedView_.get(); }

private:
    WebViewSettings settings_;
    GObjectPtr<WebKitWebView> relatedView_;
};

// One web context for the whole run: persistent data under the user's data
// directory, cache under the cache directory, cookies in SQLite.
class WebEngineGtk final : public WebEngine {
public:
    WebEngineGtk();
    ~WebEngineGtk() override;
    WebEngineGtk(const WebEngineGtk&) = delete;
    WebEngineGtk& operator=(const WebEngineGtk&) = delete;

    std::unique_ptr<WebViewConfiguration> newConfiguration() override;
    // The frame is not used: a view takes the size of the window it fills.
    std::unique_ptr<WebView> newWebView(Rect frame, const WebViewConfiguration& configuration) override;
    // Given to every web process as it starts (the engine asks for them then).
    void setNotificationPermissions(const std::vector<std::string>& allowedOrigins,
                                    const std::vector<std::string>& deniedOrigins) override;

    // Before the first web view: the engine reads both when its web process starts.
    void setHardwareAcceleration(HardwareAcceleration acceleration) { acceleration_ = acceleration; }
    void setSandboxed(bool sandboxed) { sandboxed_ = sandboxed; }
    // Every view's own settings carry the policy.
    void applyHardwareAcceleration(WebKitSettings* settings) const;
    void setDownloadHandler(std::function<void(std::unique_ptr<Download>)> started) override;
    // A view has loaded a page: the network process runs, and is watched.
    void networkProcessInUse();
    // Views register while they live: when the network process dies their
    // pages are told as after their own process ended.
    void addView(WebViewGtk* view) { views_.push_back(view); }
    void removeView(WebViewGtk* view) { std::erase(views_, view); }

    // Where the pointer's inputs send a page command for the view under the
    // pointer: the application's menu. Unset, they do nothing.
    using PageActionHandler = std::function<bool(MenuAction action, WebView& page)>;
    void setPageActionHandler(PageActionHandler handler) { pageActionHandler_ = std::move(handler); }
    bool performPageAction(MenuAction action, WebView& page) const {
        return pageActionHandler_ && pageActionHandler_(action, page);
    }

    // Created on first use, after the toolkit has started.
    WebKitWebContext* context();
    // The engine's user agent up to (not including) " Version/".
    const std::string& userAgentPrefix();
    // The user edits a field: put the caret there or typed in it. Spell
    // checking (browser/spell_checking) is turned on at the first pause in
    // their typing after the first such edit.
    void userEdited();

private:
    static void on_initialize_notification_permissions(WebKitWebContext*, gpointer self);
    static gboolean on_typing_paused(gpointer self);
    void initializeNotificationPermissions();
    void enableSpellChecking();

    GObjectPtr<WebKitWebContext> context_;
    std::unique_ptr<DownloadsGtk> downloads_;  // goes before the context
    std::function<void(std::unique_ptr<Download>)> downloadHandler_;
    std::vector<WebViewGtk*> views_;
    void networkProcessGone();
    std::vector<std::string> allowedNotificationOrigins_;
    std::vector<std::string> deniedNotificationOrigins_;
    std::optional<std::string> userAgentPrefix_;
    HardwareAcceleration acceleration_ = HardwareAcceleration::engineDefault;
    bool sandboxed_ = false;
    PageActionHandler pageActionHandler_;
    guint spellCheckingSource_ = 0;
    bool spellCheckingOn_ = false;
};

}  // namespace qb::gtk
