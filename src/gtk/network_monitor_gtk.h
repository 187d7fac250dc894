#pragma once

// The system's network monitor (GIO's, which asks NetworkManager where it
// runs), opened on first use: only a window that shows the offline page
// waits for the network. Main thread only.

#include <gio/gio.h>

#include <functional>

#include "platform/services.h"

namespace qb::gtk {

class NetworkMonitorGtk final : public NetworkMonitor {
public:
    NetworkMonitorGtk() = default;
    ~NetworkMonitorGtk() override;
    NetworkMonitorGtk(const NetworkMonitorGtk&) = delete;
    NetworkMonitorGtk& operator=(const NetworkMonitorGtk&) = delete;

    void setBecameAvailableHandler(std::function<void()> handler) override;

private:
    static void on_network_changed(GNetworkMonitor*, gboolean, gpointer);
    static void on_notify_available(GObject*, GParamSpec*, gpointer);

    void changed();

    // The process's monitor; GIO keeps it for the run.
    GNetworkMonitor* monitor_ = nullptr;
    bool available_ = true;
    std::function<void()> handler_;
};

}  // namespace qb::gtk
