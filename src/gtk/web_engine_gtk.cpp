#include "gtk/web_engine_gtk.h"

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "browser/spell_checking.h"
#include "gtk/downloads_gtk.h"
#include "gtk/web_view_gtk.h"

namespace qb::gtk {

namespace {

constexpr const char* kDataDirectoryName = "quillbay";

}  // namespace

// --- configuration ---------------------------------------------------------

WebViewConfigurationGtk::WebViewConfigurationGtk(WebViewSettings settings, WebKitWebView* relatedView)
    : settings_(std::move(settings)), relatedView_(GObjectPtr<WebKitWebView>::retain(relatedView)) {}

// --- engine ----------------------------------------------------------------

WebEngineGtk::WebEngineGtk() = default;

void WebEngineGtk::setDownloadHandler(std::function<void(std::unique_ptr<Download>)> started) {
    downloadHandler_ = std::move(started);
    if (downloads_) downloads_->setHandler(downloadHandler_);
}

void WebEngineGtk::networkProcessInUse() {
    if (downloads_) downloads_->watchNetworkProcess();
}

void WebEngineGtk::networkProcessGone() {
    // Copied: a page told may close views.
    const std::vector<WebViewGtk*> views = views_;
    for (WebViewGtk* view : views) {
        if (std::find(views_.begin(), views_.end(), view) != views_.end()) view->networkProcessGone();
    }
}

WebEngineGtk::~WebEngineGtk() {
    if (spellCheckingSource_) g_source_remove(spellCheckingSource_);
    if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
}

void WebEngineGtk::userEdited() {
    if (spellCheckingOn_ || !context_) return;
    if (spellCheckingSource_) g_source_remove(spellCheckingSource_);
    spellCheckingSource_ =
        g_timeout_add_full(G_PRIORITY_LOW, kSpellCheckingTypingPauseMs, on_typing_paused, this, nullptr);
}

gboolean WebEngineGtk::on_typing_paused(gpointer self) {
    auto* engine = static_cast<WebEngineGtk*>(self);
    engine->spellCheckingSource_ = 0;
    engine->spellCheckingOn_ = true;
    engine->enableSpellChecking();
    return G_SOURCE_REMOVE;
}

void WebEngineGtk::enableSpellChecking() {
    std::vector<const char*> languages(spellCheckingLanguages().begin(), spellCheckingLanguages().end());
    languages.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context_.get(), languages.data());
    // The engine leaves out a dictionary that is not installed.
    std::vector<std::string> loaded;
    const gchar* const* names = webkit_web_context_get_spell_checking_languages(context_.get());
    for (std::size_t i = 0; names && names[i]; ++i) loaded.emplace_back(names[i]);
    if (!spellChecksWith(loaded)) {
        const char* none[] = {nullptr};
        webkit_web_context_set_spell_checking_languages(context_.get(), none);
        return;
    }
    webkit_web_context_set_spell_checking_enabled(context_.get(), TRUE);
}

void WebEngineGtk::setNotificationPermissions(const std::vector<std::string>& allowedOrigins,
                                              const std::vector<std::string>& deniedOrigins) {
    allowedNotificationOrigins_ = allowedOrigins;
    deniedNotificationOrigins_ = deniedOrigins;
    // Only web processes started from now on learn of it; running ones keep
    // what they were told, and the Browser checks each notification again.
    if (context_) initializeNotificationPermissions();
}

void WebEngineGtk::on_initialize_notification_permissions(WebKitWebContext*, gpointer self) {
    static_cast<WebEngineGtk*>(self)->initializeNotificationPermissions();
}

void WebEngineGtk::initializeNotificationPermissions() {
    auto originList = [](const std::vector<std::string>& origins) {
        GList* list = nullptr;
        for (const std::string& origin : origins)
            list = g_list_prepend(list, webkit_security_origin_new_for_uri(origin.c_str()));
        return list;
    };
    GList* allowed = originList(allowedNotificationOrigins_);
    GList* denied = originList(deniedNotificationOrigins_);
    webkit_web_context_initialize_notification_permissions(context_.get(), allowed, denied);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

WebKitWebContext* WebEngineGtk::context() {
    if (!context_) {
        g_autofree gchar* dataDirectory = g_build_filename(g_get_user_data_dir(), kDataDirectoryName, nullptr);
        g_autofree gchar* cacheDirectory = g_build_filename(g_get_user_cache_dir(), kDataDirectoryName, nullptr);
        g_autofree gchar* cookieFile = g_build_filename(dataDirectory, "cookies.sqlite", nullptr);
        g_mkdir_with_parents(dataDirectory, 0700);

        auto dataManager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", dataDirectory, "base-cache-directory", cacheDirectory, nullptr));
        // Without this the data manager keeps cookies for the session only.
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(dataManager.get()),
                                                     cookieFile, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        // Pages closed during a long session (popups above all) leave the web process large
        // until the engine is told memory is short. Past 250 MB it gives back what it can drop
        // unseen (dead resources, font and style caches, free heap). The strict step, which would
        // also empty the back/forward cache, stays at half of the engine's own limit (3 GB, or
        // the machine's memory when it has less), so going back stays instant. The process is
        // never killed for it.
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        const double physicalMB = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) / (1024.0 * 1024.0) : 0;
        const guint limitMB = physicalMB >= 500 && physicalMB < 3000 ? guint(physicalMB) : 3000;
        g_autoptr(WebKitMemoryPressureSettings) pressure = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(pressure, limitMB);
        webkit_memory_pressure_settings_set_conservative_threshold(pressure, std::min(250.0 / limitMB, 0.4));
        webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);
        webkit_memory_pressure_settings_set_poll_interval(pressure, 10);
        context_ = GObjectPtr<WebKitWebContext>::adopt(
            WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dataManager.get(),
                                            "memory-pressure-settings", pressure, nullptr)));
        // No path is added: the web process needs none of the user's files,
        // and downloads are written by the network process, outside the sandbox.
        webkit_web_context_set_sandbox_enabled(context_.get(), sandboxed_);
        downloads_ = std::make_unique<DownloadsGtk>(context_.get());
        downloads_->setHandler(downloadHandler_);
        downloads_->setNetworkProcessGone([this] { networkProcessGone(); });
        g_signal_connect(context_.get(), "initialize-notification-permissions",
                         G_CALLBACK(on_initialize_notification_permissions), this);
    }
    return context_.get();
}

void WebEngineGtk::applyHardwareAcceleration(WebKitSettings* settings) const {
    switch (acceleration_) {
    case HardwareAcceleration::engineDefault: return;
    case HardwareAcceleration::never:
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        return;
    case HardwareAcceleration::always:
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
        return;
    }
}

const std::string& WebEngineGtk::userAgentPrefix() {
    if (!userAgentPrefix_) {
        // A fresh settings object still holds the engine's own user agent.
        auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
        std::string agent = webkit_settings_get_user_agent(settings.get());
        if (auto cut = agent.find(" Version/"); cut != std::string::npos) agent.erase(cut);
        userAgentPrefix_ = std::move(agent);
    }
    return *userAgentPrefix_;
}

std::unique_ptr<WebViewConfiguration> WebEngineGtk::newConfiguration() {
    return std::make_unique<WebViewConfigurationGtk>();
}

std::unique_ptr<WebView> WebEngineGtk::newWebView(Rect /*frame*/, const WebViewConfiguration& configuration) {
    const auto& gtkConfiguration = dynamic_cast<const WebViewConfigurationGtk&>(configuration);
    return std::make_unique<WebViewGtk>(*this, gtkConfiguration.settings(), gtkConfiguration.relatedView());
}

}  // namespace qb::gtk
