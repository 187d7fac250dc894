#pragma once

// Notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus), called over GDBus.
// Main thread only. Where no server answers, a notification is dropped
// quietly: the page or the app has its own way to show the news.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "gtk/gobject_ptr.h"
#include "gtk/liveness.h"
#include "platform/notifications.h"

namespace qb::gtk {

class DesktopNotificationsGtk final : public Notifications {
public:
    // `applicationName` names the sender; `icon` is an icon name or a file
    // URI; `desktopEntry` is the launcher entry's name without ".desktop".
    DesktopNotificationsGtk(std::string applicationName, std::string icon, std::string desktopEntry);
    ~DesktopNotificationsGtk() override;
    DesktopNotificationsGtk(const DesktopNotificationsGtk&) = delete;
    DesktopNotificationsGtk& operator=(const DesktopNotificationsGtk&) = delete;

    // An icon name, or an absolute file path (sent as a file URI).
    void setIcon(const std::string& icon);

    Id show(const Notification& notification,
            std::function<void(std::optional<std::size_t> button)> onActivated) override;
    void withdraw(Id id) override;

private:
    struct Shown {
        std::function<void(std::optional<std::size_t>)> onActivated;
        // The server's number for it, once the server has answered.
        std::uint32_t serverId = 0;
        bool withdrawn = false;
    };

    static void on_notify_reply(GObject* source, GAsyncResult* result, gpointer data);
    static void on_server_signal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                                 const gchar* signal, GVariant* parameters, gpointer self);

    // The session bus, connected on first use; nullptr without one.
    GDBusConnection* bus();
    void notifyAnswered(Id id, std::optional<std::uint32_t> serverId);
    void serverSignal(const gchar* signal, GVariant* parameters);
    void closeOnServer(std::uint32_t serverId);
    std::map<Id, Shown>::iterator findByServerId(std::uint32_t serverId);

    std::string applicationName_;
    std::string icon_;
    std::string desktopEntry_;
    GObjectPtr<GDBusConnection> bus_;
    bool busTried_ = false;
    guint subscription_ = 0;
    Id nextId_ = 1;
    std::map<Id, Shown> shown_;
    Liveness liveness_;
};

}  // namespace qb::gtk
