/*
 * Shows notifications through the desktop's notification server on the session bus and brings
 * clicks back to the caller. show() returns an id of our own at once and records it in shown_; the
 * server's id follows in an asynchronous reply and is what later signals are matched by. A
 * withdrawal that comes before that reply is only marked, and carried out when the reply arrives.
 * An entry leaves shown_ when it is activated, closed, withdrawn or refused by the bus.
 */
#include "gtk/desktop_notifications_gtk.h"

#include <memory>
#include <utility>

namespace qb::gtk {

namespace {

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerInterface = "org.freedesktop.Notifications";
// The action a server invokes when the notification itself is clicked.
constexpr const char* kDefaultAction = "default";
constexpr const char* kDefaultActionLabel = "열기";
constexpr const char* kButtonActionPrefix = "button-";
constexpr int kServerTimeoutMs = 25000;

// Travels with one Notify call and is freed by on_notify_reply(). The call is not cancelled when
// the object goes, so `self` may be used only after `alive` has been asked.
struct NotifyCall {
    Liveness::Witness alive;
    DesktopNotificationsGtk* self;
    Notifications::Id id;
};

}  // namespace

DesktopNotificationsGtk::DesktopNotificationsGtk(std::string applicationName, std::string icon,
                                                 std::string desktopEntry)
    : applicationName_(std::move(applicationName)), icon_(std::move(icon)), desktopEntry_(std::move(desktopEntry)) {}

void DesktopNotificationsGtk::setIcon(const std::string& icon) {
    if (!icon.starts_with('/')) {
        icon_ = icon;
        return;
    }
    g_autofree gchar* uri = g_filename_to_uri(icon.c_str(), nullptr, nullptr);
    if (uri) icon_ = uri;
}

// Replies still under way see the ended liveness and leave the object alone. The signal
// subscription holds a raw `this`, so it has to be removed as well.
DesktopNotificationsGtk::~DesktopNotificationsGtk() {
    liveness_.end();
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

GDBusConnection* DesktopNotificationsGtk::bus() {
    // Tried once: after a failure the object stays without a bus, and show() returns ids for which
    // nothing appears. Subscribing here, ahead of the first Notify call, means no click on our own
    // notifications can be missed.
    if (!busTried_) {
        busTried_ = true;
        // Connected already for the single-instance name; this is the shared connection.
        bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (bus_) {
            subscription_ =
                g_dbus_connection_signal_subscribe(bus_.get(), kServerName, kServerInterface, nullptr, kServerPath,
                                                   nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_server_signal, this, nullptr);
        }
    }
    return bus_.get();
}

Notifications::Id DesktopNotificationsGtk::show(const Notification& notification,
                                                std::function<void(std::optional<std::size_t>)> onActivated) {
    const Id id = nextId_++;
    GDBusConnection* connection = bus();
    if (!connection) return id;
    // Recorded before the call goes out, so that a withdraw() made before the reply finds it.
    // Server id 0 means not answered yet.
    shown_[id] = Shown{std::move(onActivated), 0, false};

    // A flat list of key and label in turn. With a single button "A" it reads: default, its label,
    // button-0, A. The keys come back in ActionInvoked.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", kDefaultAction);
    g_variant_builder_add(&actions, "s", kDefaultActionLabel);
    // Buttons past kMaxButtons are left out. serverSignal() accepts the indexes 0 and 1, so a
    // higher limit needs a change there too.
    for (std::size_t i = 0; i < notification.buttons.size() && i < kMaxButtons; ++i) {
        const std::string key = kButtonActionPrefix + std::to_string(i);
        g_variant_builder_add(&actions, "s", key.c_str());
        g_variant_builder_add(&actions, "s", notification.buttons[i].c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!desktopEntry_.empty())
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktopEntry_.c_str()));

    // Texts go as they are: the body is plain text to us, but a server may
    // read markup in it, so the few markup characters are escaped.
    g_autofree gchar* body = g_markup_escape_text(notification.body.c_str(), -1);
    // The 0 replaces no earlier notification, and the -1 leaves the expiry time to the server.
    // g_variant_new() consumes both builders, and the call takes over the floating parameters, so
    // none of them is freed here.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", applicationName_.c_str(), 0u, icon_.c_str(),
                                         notification.title.c_str(), body, &actions, &hints, -1);
    g_dbus_connection_call(connection, kServerName, kServerPath, kServerInterface, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kServerTimeoutMs, nullptr, on_notify_reply,
                           new NotifyCall{liveness_.witness(), this, id});
    return id;
}

void DesktopNotificationsGtk::on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
    // Owns the call data from here, so it is freed on the early return as well. The result is
    // finished before the liveness test, which releases the reply or the error even when the
    // object is gone.
    std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!call->alive.alive()) return;
    std::optional<std::uint32_t> serverId;
    // A failed call, such as a timeout or no server, has no reply and passes on an empty id.
    if (reply) {
        guint32 number = 0;
        g_variant_get(reply, "(u)", &number);
        serverId = number;
    }
    call->self->notifyAnswered(call->id, serverId);
}

void DesktopNotificationsGtk::notifyAnswered(Id id, std::optional<std::uint32_t> serverId) {
    auto entry = shown_.find(id);
    if (entry == shown_.end()) return;
    // No server on the bus: nothing was shown, and nothing will be clicked.
    if (!serverId) {
        shown_.erase(entry);
        return;
    }
    // Withdrawn while the call was under way: only now is there a server id to close it by.
    if (entry->second.withdrawn) {
        shown_.erase(entry);
        closeOnServer(*serverId);
        return;
    }
    entry->second.serverId = *serverId;
}

// An unknown id is ignored, which covers notifications already clicked or closed and ids given out
// without a bus.
void DesktopNotificationsGtk::withdraw(Id id) {
    auto entry = shown_.find(id);
    if (entry == shown_.end()) return;
    if (entry->second.serverId == 0) {
        // The server has not answered yet; it is closed when it does.
        entry->second.withdrawn = true;
        // Releases whatever the callback captured now instead of at the reply, and makes sure it
        // cannot run any more.
        entry->second.onActivated = nullptr;
        return;
    }
    // Copied first, as erasing invalidates the entry. With the entry gone, the server's own
    // NotificationClosed for it finds nothing.
    const std::uint32_t serverId = entry->second.serverId;
    shown_.erase(entry);
    closeOnServer(serverId);
}

void DesktopNotificationsGtk::closeOnServer(std::uint32_t serverId) {
    // Uses bus_ and not bus(), so closing does not open a connection. The answer is not waited
    // for, and an error goes unnoticed.
    if (!bus_) return;
    g_dbus_connection_call(bus_.get(), kServerName, kServerPath, kServerInterface, "CloseNotification",
                           g_variant_new("(u)", serverId), nullptr, G_DBUS_CALL_FLAGS_NONE, kServerTimeoutMs, nullptr,
                           nullptr, nullptr);
}

void DesktopNotificationsGtk::on_server_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                               const gchar* signal, GVariant* parameters, gpointer self) {
    static_cast<DesktopNotificationsGtk*>(self)->serverSignal(signal, parameters);
}

// Entries still waiting for their reply have server id 0, so a search for 0 can match one of them;
// callers must rule out 0 themselves.
std::map<Notifications::Id, DesktopNotificationsGtk::Shown>::iterator DesktopNotificationsGtk::findByServerId(
    std::uint32_t serverId) {
    for (auto it = shown_.begin(); it != shown_.end(); ++it)
        if (it->second.serverId == serverId) return it;
    return shown_.end();
}

void DesktopNotificationsGtk::serverSignal(const gchar* signal, GVariant* parameters) {
    // The type is checked first because g_variant_get() requires the format to match. The server
    // may also announce other programs' notifications; their ids are normally not in shown_ and
    // are passed over.
    if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 serverId = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &serverId, &action);
        auto entry = findByServerId(serverId);
        if (entry == shown_.end() || serverId == 0) return;
        std::optional<std::size_t> button;
        const std::string key = action ? action : "";
        // "button-1" leaves "1" and gives button 1, "button-7" is ignored, and "default" goes on
        // with no button, meaning the notification itself was clicked.
        if (key.starts_with(kButtonActionPrefix)) {
            const std::string index = key.substr(std::string(kButtonActionPrefix).size());
            if (index == "0" || index == "1")
                button = static_cast<std::size_t>(index[0] - '0');
            else
                return;
        } else if (key != kDefaultAction) {
            return;
        }
        // At most once: taken out before it runs, as it may show or withdraw others.
        auto onActivated = std::move(entry->second.onActivated);
        shown_.erase(entry);
        if (onActivated) onActivated(button);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 serverId = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &serverId, &reason);
        auto entry = findByServerId(serverId);
        // Closing drops the callback without running it, whatever the reason. After a click the
        // entry is already gone and this does nothing.
        if (entry != shown_.end() && serverId != 0) shown_.erase(entry);
    }
}

}  // namespace qb::gtk
