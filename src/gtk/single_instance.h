#pragma once

// One instance per session: the first launch owns the application id on the
// session bus and answers Activate calls; a later launch calls Activate on it
// and leaves. Main thread only.

#include <gio/gio.h>

#include <functional>
#include <string>

#include "gtk/gobject_ptr.h"

namespace qb::gtk {

class SingleInstance {
public:
    struct Handlers {
        // This instance is to show itself: at its own launch and at every later
        // launch of the program. The platform data may be null.
        std::function<void(GVariant* platformData)> activate;
        // Another instance runs and has been asked to show itself; this one leaves.
        std::function<void()> handedOver;
    };

    // An id that is no valid bus name means no single instance.
    SingleInstance(const std::string& applicationId, Handlers handlers);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Asks for the name; the answer comes from the main loop.
    void start();
    // Gives the name up; no handler runs afterwards.
    void stop();

private:
    static void on_name_acquired(GDBusConnection*, const gchar*, gpointer);
    static void on_name_lost(GDBusConnection*, const gchar*, gpointer);
    static void on_bus_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                   GDBusMethodInvocation*, gpointer);
    static void on_remote_activate_done(GObject*, GAsyncResult*, gpointer);
    static gboolean on_alone_idle(gpointer);

    void nameLost(GDBusConnection* connection);
    void activateRemote(GDBusConnection* connection);
    void activate(GVariant* platformData);

    std::string applicationId_;
    Handlers handlers_;
    GObjectPtr<GDBusConnection> bus_;
    guint nameOwnerId_ = 0;
    guint objectRegistrationId_ = 0;
    guint aloneSource_ = 0;
    bool ownsName_ = false;
    bool activated_ = false;
    bool stopped_ = false;
};

}  // namespace qb::gtk
