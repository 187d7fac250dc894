/*
 * Turns GIO's two network signals into one call of the handler when the network comes back. Both
 * signals end in changed(), which compares the monitor's present state with available_, so a drop
 * or a repeated signal calls nothing.
 */
#include "gtk/network_monitor_gtk.h"

namespace qb::gtk {

NetworkMonitorGtk::~NetworkMonitorGtk() {
    if (monitor_) g_signal_handlers_disconnect_by_data(monitor_, this);
}

void NetworkMonitorGtk::setBecameAvailableHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
    // A later call only replaces the handler; connecting again would run changed() twice per
    // signal.
    if (monitor_) return;
    monitor_ = g_network_monitor_get_default();
    available_ = g_network_monitor_get_network_available(monitor_);
    // Route changes come as "network-changed"; NetworkManager's state only
    // as a change of the property.
    g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
    g_signal_connect(monitor_, "notify::network-available", G_CALLBACK(on_notify_available), this);
}

void NetworkMonitorGtk::on_network_changed(GNetworkMonitor*, gboolean, gpointer self) {
    static_cast<NetworkMonitorGtk*>(self)->changed();
}

void NetworkMonitorGtk::on_notify_available(GObject*, GParamSpec*, gpointer self) {
    static_cast<NetworkMonitorGtk*>(self)->changed();
}

void NetworkMonitorGtk::changed() {
    const bool available = g_network_monitor_get_network_available(monitor_);
    const bool cameBack = available && !available_;
    // Stored before the handler runs, so the second signal for the same change finds no
    // difference.
    available_ = available;
    if (cameBack && handler_) handler_();
}

}  // namespace qb::gtk
