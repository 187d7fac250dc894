#include "gtk/single_instance.h"

#include <utility>

namespace qb::gtk {

namespace {

constexpr const char* kStartupIdKey = "desktop-startup-id";

// A second launch calls Activate on the running instance, as desktop
// launchers do for D-Bus activatable applications.
constexpr const char* kActivationInterface = "org.freedesktop.Application";
constexpr const char* kActivationIntrospection =
    "<node>"
    "  <interface name='org.freedesktop.Application'>"
    "    <method name='Activate'>"
    "      <arg type='a{sv}' name='platform-data' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// The object path GApplication would use: dots become slashes, dashes underscores.
std::string objectPathFor(const std::string& applicationId) {
    std::string path = "/" + applicationId;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

GVariant* launchPlatformData() {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    const char* startupId = g_getenv("DESKTOP_STARTUP_ID");
    if (startupId && g_utf8_validate(startupId, -1, nullptr))
        g_variant_builder_add(&builder, "{sv}", kStartupIdKey, g_variant_new_string(startupId));
    return g_variant_builder_end(&builder);
}

}  // namespace

SingleInstance::SingleInstance(const std::string& applicationId, Handlers handlers) : handlers_(std::move(handlers)) {
    if (g_application_id_is_valid(applicationId.c_str())) applicationId_ = applicationId;
}

SingleInstance::~SingleInstance() { stop(); }

void SingleInstance::start() {
    if (!applicationId_.empty()) {
        g_autoptr(GError) error = nullptr;
        bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    }
    if (!bus_) {
        // No bus, no other instance to find: this one is the first.
        aloneSource_ = g_idle_add(on_alone_idle, this);
        return;
    }
    // Exported before the name is asked for, so a second launch never finds
    // the name without the method behind it.
    static const GDBusInterfaceVTable vtable = {on_bus_method_call, nullptr, nullptr, {}};
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kActivationIntrospection, nullptr);
    objectRegistrationId_ = g_dbus_connection_register_object(bus_.get(), objectPathFor(applicationId_).c_str(),
                                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
    // Answered from the main loop; nothing here waits for the bus.
    nameOwnerId_ = g_bus_own_name_on_connection(bus_.get(), applicationId_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                                on_name_acquired, on_name_lost, this, nullptr);
}

void SingleInstance::stop() {
    stopped_ = true;
    if (aloneSource_) g_source_remove(std::exchange(aloneSource_, 0));
    if (nameOwnerId_) g_bus_unown_name(std::exchange(nameOwnerId_, 0));
    if (objectRegistrationId_) g_dbus_connection_unregister_object(bus_.get(), std::exchange(objectRegistrationId_, 0));
    if (bus_) g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
    bus_.reset();
}

void SingleInstance::activate(GVariant* platformData) {
    if (stopped_) return;
    activated_ = true;
    if (handlers_.activate) handlers_.activate(platformData);
}

gboolean SingleInstance::on_alone_idle(gpointer self) {
    auto* instance = static_cast<SingleInstance*>(self);
    instance->aloneSource_ = 0;
    instance->activate(nullptr);
    return G_SOURCE_REMOVE;
}

void SingleInstance::on_name_acquired(GDBusConnection*, const gchar*, gpointer self) {
    auto* instance = static_cast<SingleInstance*>(self);
    instance->ownsName_ = true;
    // An Activate that came in first has launched already.
    if (!instance->activated_) instance->activate(nullptr);
}

void SingleInstance::on_name_lost(GDBusConnection* connection, const gchar*, gpointer self) {
    static_cast<SingleInstance*>(self)->nameLost(connection);
}

void SingleInstance::nameLost(GDBusConnection* connection) {
    // Losing the bus after the name was ours changes nothing in this instance.
    if (ownsName_ || activated_ || stopped_) return;
    if (!connection || g_dbus_connection_is_closed(connection)) {
        // The bus went away before answering: run as the only instance.
        activate(nullptr);
        return;
    }
    activateRemote(connection);
}

void SingleInstance::activateRemote(GDBusConnection* connection) {
    // Another instance runs: it shows itself, and this one leaves without a window.
    g_dbus_connection_call(connection, applicationId_.c_str(), objectPathFor(applicationId_).c_str(),
                           kActivationInterface, "Activate", g_variant_new("(@a{sv})", launchPlatformData()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_remote_activate_done, this);
}

void SingleInstance::on_remote_activate_done(GObject* connection, GAsyncResult* result, gpointer self) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
    if (!reply) g_printerr("quillbay: could not activate the running instance: %s\n", error->message);
    auto* instance = static_cast<SingleInstance*>(self);
    if (instance->handlers_.handedOver) instance->handlers_.handedOver();
}

void SingleInstance::on_bus_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    if (g_strcmp0(method, "Activate") != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "No such method: %s", method);
        return;
    }
    g_autoptr(GVariant) platformData = g_variant_get_child_value(parameters, 0);
    // Answered first: the caller only waits to know it was heard.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    static_cast<SingleInstance*>(self)->activate(platformData);
}

}  // namespace qb::gtk
