/*
 * Drives the program on a plain GLib main loop: run() asks the session bus for the application's
 * name, and the answer decides whether this process launches or hands over to a running instance.
 * Launches and reopen requests pass through activateRequested(), which initialises GTK on first
 * use and then calls the handlers. Menu items become numbered GActions in one shared group, so a
 * click or a shortcut reaches performMenuItem() by way of its action name. The registry shared
 * with the windows supplies the window list, the key window and the frames to flush. terminating_
 * gates launching, alerts and the loop itself, and is not reset once set.
 */
#include "platform/gtk/gtk_application.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <csignal>
#include <string_view>

#include "platform/gtk/deferred_destroy.h"
#include "platform/gtk/gtk_web_view.h"

namespace qb::gtk {

namespace {

constexpr const char* kApplicationName = "퀼베이";
constexpr const char* kAboutTitle = "퀼베이 정보";
constexpr const char* kDefaultButton = "확인";
constexpr const char* kShowWindowAction = "qb-show-window";
// Followed by an index into menuEntries_, as in "m0" or "m12". on_menu_action_activate cuts off
// the same prefix to get the index back, so the two must change together.
constexpr const char* kMenuActionPrefix = "m";
constexpr const char* kStartupIdKey = "desktop-startup-id";

// A second launch calls Activate on the running instance, as desktop
// launchers do for D-Bus activatable applications.
constexpr const char* kActivationInterface = "org.freedesktop.Application";
// The argument type has to match both ends: activateRemote sends a tuple holding one a{sv}, and
// on_bus_method_call reads child 0 of that tuple.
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
    // For example "org.example.my-app" gives "/org/example/my_app". Both the exporting and the
    // calling instance derive the path here, so they agree without exchanging it.
    std::string path = "/" + applicationId;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

// Returns a floating reference, which the "@a{sv}" in activateRemote takes over. With no start-up
// id the dictionary is empty but still valid to send.
GVariant* launchPlatformData() {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    const char* startupId = g_getenv("DESKTOP_STARTUP_ID");
    // GVariant strings must be valid UTF-8, and an environment variable may hold any bytes, so a
    // malformed id is left out.
    if (startupId && g_utf8_validate(startupId, -1, nullptr))
        g_variant_builder_add(&builder, "{sv}", kStartupIdKey, g_variant_new_string(startupId));
    return g_variant_builder_end(&builder);
}

// The application action behind the menu entry at `index`.
std::string menuActionName(std::size_t index) {
    std::string name = kMenuActionPrefix;
    name += std::to_string(index);
    return name;
}
// The bit of modifierMask that acceleratorFor turns into Alt.
constexpr std::uint32_t kOptionMask = 0x80000;
constexpr int kAccessoryWidth = 260;
constexpr int kAccessoryHeight = 24;

// The menu model's key equivalents in GTK's terms: Command is the primary
// modifier (Ctrl), an upper-case key also needs Shift, and full screen keeps
// to the desktop's F11.
std::string acceleratorFor(const MenuItem& item) {
    // An empty result means "no shortcut" throughout; setMainMenu then adds the item without a
    // key.
    if (item.keyEquivalent.empty()) return "";
    // Reads the first character of the string. GLib answers -1 for invalid UTF-8 and -2 for a
    // sequence cut short, both of which the next test turns into "no shortcut".
    gunichar key = g_utf8_get_char_validated(item.keyEquivalent.c_str(), static_cast<gssize>(item.keyEquivalent.size()));
    if (key == static_cast<gunichar>(-1) || key == static_cast<gunichar>(-2)) return "";
    const bool command = item.modifierMask & ModifierMask::Command;
    const bool control = item.modifierMask & ModifierMask::Control;
    bool shift = item.modifierMask & ModifierMask::Shift;
    const bool option = item.modifierMask & kOptionMask;
    // Checked before the upper-case handling and returned without modifiers, so neither Ctrl nor
    // Shift ends up in front of F11.
    if (command && control && g_unichar_tolower(key) == 'f') return "F11";
    // "Z" with Command becomes "<Primary><Shift>z": the case of the letter is carried by the
    // modifier, and the key itself is stored in lower case.
    if (g_unichar_isupper(key)) {
        shift = true;
        key = g_unichar_tolower(key);
    }
    // The parser wants key names rather than characters: a comma has to be written as "comma".
    const char* name = gdk_keyval_name(gdk_unicode_to_keyval(key));
    if (!name) return "";
    std::string accelerator;
    // Command and Control fall together here, so two items that differ in nothing else get the
    // same accelerator.
    if (command || control) accelerator += "<Primary>";
    if (shift) accelerator += "<Shift>";
    if (option) accelerator += "<Alt>";
    accelerator += name;
    // A trial parse, which leaves the key at 0 when GTK does not understand the text. Whatever is
    // returned non-empty can therefore be parsed again by setMainMenu.
    guint parsedKey = 0;
    GdkModifierType parsedMods{};
    gtk_accelerator_parse(accelerator.c_str(), &parsedKey, &parsedMods);
    return parsedKey ? accelerator : "";
}

// Borrowed pointers: the struct frees nothing, and entry dies with dialog. entry stays null when
// the alert asks for no text.
struct AlertDialog {
    GtkWidget* dialog = nullptr;
    GtkWidget* entry = nullptr;
    std::size_t buttonCount = 0;
};

// Builds the dialog for both runModal and beginSheetModal without presenting it, so each caller
// can first record or connect what it needs.
AlertDialog buildAlertDialog(const Alert& alert, GtkWindow* parent, GtkDialogFlags flags) {
    AlertDialog built;
    // The text goes in through "%s" because the argument is a printf format; a percent sign in a
    // message would otherwise be read as a directive.
    built.dialog = gtk_message_dialog_new(parent, flags, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                                          alert.messageText.c_str());
    if (!alert.informativeText.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(built.dialog), "%s", alert.informativeText.c_str());

    // Copied so that a default button can be added without touching the alert. A dialog thus has
    // at least one button, and buttonCount is at least 1.
    std::vector<std::string> buttons = alert.buttons;
    if (buttons.empty()) buttons.emplace_back(kDefaultButton);
    built.buttonCount = buttons.size();
    // Response ids run upwards from kAlertFirstButtonReturn in button order; alertResult depends
    // on that to tell a button from a close.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(built.dialog), buttons[i].c_str(),
                              static_cast<gint>(kAlertFirstButtonReturn + static_cast<long>(i)));
    // Return answers the first button.
    gtk_dialog_set_default_response(GTK_DIALOG(built.dialog), static_cast<gint>(kAlertFirstButtonReturn));

    if (alert.accessoryTextField) {
        built.entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(built.entry), alert.accessoryTextField->c_str());
        // Return in the text field triggers the default response, so typing and pressing Return
        // gives the first button's answer.
        gtk_entry_set_activates_default(GTK_ENTRY(built.entry), TRUE);
        gtk_widget_set_size_request(built.entry, kAccessoryWidth, kAccessoryHeight);
        gtk_widget_set_halign(built.entry, GTK_ALIGN_START);
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(built.dialog));
        gtk_box_pack_start(GTK_BOX(area), built.entry, FALSE, FALSE, 0);
        // Presenting the dialog does not show children added to it later, so the entry needs its
        // own call.
        gtk_widget_show(built.entry);
    }
    // Alerts carry no window title of their own (GTK would show the program's).
    gtk_window_set_title(GTK_WINDOW(built.dialog), "");
    // Without a parent there is nothing to centre on but the screen.
    gtk_window_set_position(GTK_WINDOW(built.dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    // The text field gets the focus when there is one, so the user can type at once; otherwise it
    // goes to the first button.
    GtkWidget* focus = built.entry ? built.entry
                                   : gtk_dialog_get_widget_for_response(GTK_DIALOG(built.dialog),
                                                                        static_cast<gint>(kAlertFirstButtonReturn));
    if (focus) gtk_widget_grab_focus(focus);
    return built;
}

// Must run while the dialog still exists, since the text is read from its entry. With three
// buttons the ids are first, first+1 and first+2; Escape yields a negative GTK response, outside
// that range, and becomes first+2. With one button it becomes 0.
AlertResult alertResult(gint response, const AlertDialog& built) {
    AlertResult result;
    const long count = static_cast<long>(built.buttonCount);
    if (response >= kAlertFirstButtonReturn && response < kAlertFirstButtonReturn + count) {
        result.response = response;
    } else {
        // Escape or the window's close: the cancelling answer, never the first.
        result.response = count >= 2 ? kAlertFirstButtonReturn + count - 1 : 0;
    }
    // Filled in for a cancelled alert as well, so callers must look at response before using the
    // text.
    if (built.entry) result.accessoryText = gtk_entry_get_text(GTK_ENTRY(built.entry));
    return result;
}

// State of one sheet, attached to its dialog and deleted with it. answered makes the completion
// run at most once.
struct Sheet {
    AlertDialog built;
    std::function<void(AlertResult)> completion;
    bool answered = false;
};

// Looks at all GTK toplevels, dialogs included, which is how editing shortcuts reach the text
// field of an alert. Null when none of the program's windows is active.
GtkWindow* activeToplevel() {
    GtkWindow* active = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item && !active; item = item->next) {
        if (gtk_window_is_active(GTK_WINDOW(item->data))) active = GTK_WINDOW(item->data);
    }
    // The list belongs to the caller but the windows in it do not, so the list alone is freed.
    g_list_free(toplevels);
    return active;
}

}  // namespace

// An invalid id leaves applicationId_ empty, and registerOnBus then launches without looking for
// another instance.
GtkApp::GtkApp(const std::string& applicationId) {
    if (g_application_id_is_valid(applicationId.c_str())) applicationId_ = applicationId;
    menuBar_ = GObjectPtr<GMenu>::adopt(g_menu_new());
    actions_ = GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new());
    accelerators_ = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
    // The callback captures this while the registry is shared with the windows and may outlive it;
    // the destructor has to clear it.
    registry_->changed = [this] { rebuildWindowList(); };

    // The parameter type is part of the contract: rebuildWindowList attaches a uint32 target and
    // on_show_window_activate reads one. The action group keeps its own reference after the local
    // one is dropped.
    g_autoptr(GSimpleAction) showWindow = g_simple_action_new(kShowWindowAction, G_VARIANT_TYPE_UINT32);
    g_signal_connect(showWindow, "activate", G_CALLBACK(on_show_window_activate), this);
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(showWindow));
}

GtkApp::~GtkApp() {
    registry_->changed = nullptr;
    // The ids are still valid here because on_quit_signal keeps its source installed.
    for (guint source : signalSources_) g_source_remove(source);
    unregisterFromBus();
    // Windows may outlive this object and keep the groups; nothing in them may call back.
    gtk_accel_group_disconnect(accelerators_.get(), nullptr);
    // The signal handlers on these actions hold this as user data. Taking the actions out of the
    // group keeps a surviving window's menu from reaching them.
    for (std::size_t i = 0; i < menuEntries_.size(); ++i) {
        const std::string name = menuActionName(i);
        g_action_map_remove_action(G_ACTION_MAP(actions_.get()), name.c_str());
    }
    g_action_map_remove_action(G_ACTION_MAP(actions_.get()), kShowWindowAction);
}

int GtkApp::run() {
    // The system's quit requests end the run like the quit item does, so
    // frames and site data are written out.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) signalSources_.push_back(g_unix_signal_add(signal, on_quit_signal, this));
    // Created before registering, so that bus callbacks and quit signals find a loop to stop. If
    // terminate() was called before run(), terminating_ makes the loop be skipped altogether.
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    registerOnBus();
    if (!terminating_) g_main_loop_run(loop_.get());
    // A launch that handed over to another instance has not started, so it has no GTK state or
    // frames to write out.
    if (started_) shutdown();
    unregisterFromBus();
    loop_.reset();
    return 0;
}

// --- lifecycle --------------------------------------------------------------

void GtkApp::registerOnBus() {
    // On failure bus_ stays null and the error is dropped; a missing session bus is treated just
    // like an invalid id.
    if (!applicationId_.empty()) {
        g_autoptr(GError) error = nullptr;
        bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    }
    if (!bus_) {
        // No bus, no other instance to find: this one is the first.
        g_idle_add(on_launch_idle, this);
        return;
    }
    // Exported before the name is asked for, so a second launch never finds
    // the name without the method behind it.
    static const GDBusInterfaceVTable vtable = {on_bus_method_call, nullptr, nullptr, {}};
    // The registration holds its own reference to the interface description, so the parsed node
    // may be freed when this function returns.
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kActivationIntrospection, nullptr);
    objectRegistrationId_ =
        g_dbus_connection_register_object(bus_.get(), objectPathFor(applicationId_).c_str(), node->interfaces[0],
                                          &vtable, this, nullptr, nullptr);
    // Answered from the main loop; nothing here waits for the bus.
    nameOwnerId_ = g_bus_own_name_on_connection(bus_.get(), applicationId_.c_str(),
                                                G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                                                on_name_lost, this, nullptr);
}

// Can be called repeatedly: run() calls it and so does the destructor. The ids are swapped for 0
// and bus_ is reset, which leaves a second call nothing to do. The name goes before the object, so
// a new launch does not find a name whose method is already gone.
void GtkApp::unregisterFromBus() {
    if (nameOwnerId_) g_bus_unown_name(std::exchange(nameOwnerId_, 0));
    if (objectRegistrationId_)
        g_dbus_connection_unregister_object(bus_.get(), std::exchange(objectRegistrationId_, 0));
    // Messages are queued for sending, and the process may exit right after; the flush waits until
    // they are written.
    if (bus_) g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
    bus_.reset();
}

// Without the launched_ test, an Activate that beat this callback would make the program's own
// launch count as a reopen.
void GtkApp::on_name_acquired(GDBusConnection*, const gchar*, gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    app->ownsName_ = true;
    // An Activate that came in first has launched already.
    if (!app->launched_) app->activateRequested(nullptr);
}

void GtkApp::on_name_lost(GDBusConnection* connection, const gchar*, gpointer self) {
    static_cast<GtkApp*>(self)->nameLost(connection);
}

// Reached when the name is refused because another instance holds it, or when the connection
// fails. An open connection means the first case and leads to activateRemote; a closed or null one
// means there is nobody to ask.
void GtkApp::nameLost(GDBusConnection* connection) {
    // Losing the bus after the name was ours changes nothing in this instance.
    if (ownsName_ || launched_ || terminating_) return;
    if (!connection || g_dbus_connection_is_closed(connection)) {
        // The bus went away before answering: run as the only instance.
        activateRequested(nullptr);
        return;
    }
    activateRemote(connection);
}

void GtkApp::activateRemote(GDBusConnection* connection) {
    // Another instance runs: it shows itself, and this one leaves without a window.
    g_dbus_connection_call(connection, applicationId_.c_str(), objectPathFor(applicationId_).c_str(),
                           kActivationInterface, "Activate", g_variant_new("(@a{sv})", launchPlatformData()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_remote_activate_done, this);
}

// Success and failure both end this instance: after an error it reports and quits rather than
// opening a second set of windows. run() still returns 0.
void GtkApp::on_remote_activate_done(GObject* connection, GAsyncResult* result, gpointer self) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
    if (!reply) g_printerr("quillbay: could not activate the running instance: %s\n", error->message);
    auto* app = static_cast<GtkApp*>(self);
    app->terminating_ = true;
    if (app->loop_) g_main_loop_quit(app->loop_.get());
}

void GtkApp::on_bus_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    // Each branch answers the invocation exactly once; a call left unanswered would keep its
    // sender waiting until the timeout.
    if (g_strcmp0(method, "Activate") != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "No such method: %s", method);
        return;
    }
    g_autoptr(GVariant) platformData = g_variant_get_child_value(parameters, 0);
    // Answered first: the caller only waits to know it was heard.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    static_cast<GtkApp*>(self)->activateRequested(platformData);
}

// Runs once from the main loop, so a launch without a bus starts inside the running loop just as
// one with a bus does.
gboolean GtkApp::on_launch_idle(gpointer self) {
    static_cast<GtkApp*>(self)->activateRequested(nullptr);
    return G_SOURCE_REMOVE;
}

// GLib dispatches this from the main loop, not from the signal handler itself, so terminate() may
// use GTK freely. Further signals meet its terminating_ check and do nothing.
gboolean GtkApp::on_quit_signal(gpointer self) {
    static_cast<GtkApp*>(self)->terminate();
    return G_SOURCE_CONTINUE;
}

// Shared entry for the first launch and for calls from other instances. startup() has to come
// before the display is used, because gtk_init opens it; platformData is null for a launch of this
// process's own.
void GtkApp::activateRequested(GVariant* platformData) {
    if (terminating_) return;
    if (!started_) startup();
#ifdef GDK_WINDOWING_X11
    // The launcher's start-up notification ends when the reopened window shows.
    const char* startupId = nullptr;
    // "&s" borrows the string from platformData instead of copying it, so it must not be kept
    // beyond this call. A missing key leaves the pointer null.
    if (platformData) g_variant_lookup(platformData, kStartupIdKey, "&s", &startupId);
    GdkDisplay* display = gdk_display_get_default();
    if (startupId && display && GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_set_startup_notification_id(display, startupId);
#else
    (void)platformData;
#endif
    activate();
}

// Put off until this process is known to be the one that runs, so a second launch that merely
// hands over does not pay for gtk_init. An unreadable icon file leaves icon_ null and the default
// icon unset.
void GtkApp::startup() {
    started_ = true;
    gtk_init(nullptr, nullptr);
    // Read from the file rather than looked up by name: loading the icon theme
    // costs ~30 ms on the way to the first page.
    if (!iconFile_.empty()) icon_ = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(iconFile_.c_str(), nullptr));
    if (icon_) gtk_window_set_default_icon(icon_.get());
}

void GtkApp::activate() {
    if (!launched_) {
        // Set before the handler runs: should it spin a nested loop, an Activate arriving then
        // counts as a reopen and does not launch twice.
        launched_ = true;
        if (handlers_.didFinishLaunching) handlers_.didFinishLaunching();
        return;
    }
    // A second launch of the program lands here: the desktop's reopen.
    bool hasVisibleWindows = false;
    for (GtkAppWindow* window : registry_->windows) hasVisibleWindows = hasVisibleWindows || window->isVisible();
    if (handlers_.shouldHandleReopen) handlers_.shouldHandleReopen(hasVisibleWindows);
}

// Called after the loop has ended and before the bus is released. The frames are flushed here as
// well as in terminate(), which covers changes made between the two.
void GtkApp::shutdown() {
    for (GtkAppWindow* window : registry_->windows) window->flushFrame();
    // A clipboard manager, where the desktop runs one, keeps a copied address
    // after we are gone; without one this returns at once.
    gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

void GtkApp::terminate() {
    if (terminating_) return;
    // Set before anything else, so a repeated call returns at once and runModal opens no new alert
    // that would hold up the quit.
    terminating_ = true;
    for (GtkAppWindow* window : registry_->windows) window->flushFrame();
    if (loop_) g_main_loop_quit(loop_.get());
    // Nested loops of modal alerts would hold the quit back until answered.
    const auto waiting = modalDialogs_;
    // Walks a copy because response handlers may change modalDialogs_. The response lies outside
    // the button range, so alertResult reports a cancel; with two nested alerts, the inner
    // gtk_dialog_run has to return before the outer one can.
    for (GtkDialog* dialog : waiting) gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
}

// --- windows ----------------------------------------------------------------

std::unique_ptr<Window> GtkApp::newWindow(Rect contentRect, unsigned styleMask) {
    return std::make_unique<GtkAppWindow>(G_MENU_MODEL(menuBar_.get()), G_ACTION_GROUP(actions_.get()),
                                          accelerators_.get(), registry_, contentRect, styleMask);
}

GtkAppWindow* GtkApp::keyAppWindow() const {
    for (GtkAppWindow* window : registry_->windows) {
        if (window->isVisible() && window->isActive()) return window;
    }
    return nullptr;
}

// Goes through the registry from its end, so the visible window listed last counts as the front
// one.
GtkAppWindow* GtkApp::frontAppWindow() const {
    for (auto it = registry_->windows.rbegin(); it != registry_->windows.rend(); ++it) {
        if ((*it)->isVisible()) return *it;
    }
    return nullptr;
}

Window* GtkApp::keyWindow() { return keyAppWindow(); }

void GtkApp::activateIgnoringOtherApps(bool) {
    GtkAppWindow* window = keyAppWindow();
    // With no key window, the front visible one is presented; if none is visible, nothing happens.
    if (!window) window = frontAppWindow();
    if (window) window->present();
}

// --- menus ------------------------------------------------------------------

void GtkApp::setMainMenu(const MenuBar& menuBar) {
    // The menu model, action group and accelerator group are emptied and refilled rather than
    // replaced, because existing windows were given these very objects. A null closure disconnects
    // all shortcuts at once.
    GActionMap* actions = G_ACTION_MAP(actions_.get());
    gtk_accel_group_disconnect(accelerators_.get(), nullptr);
    acceleratorActions_.clear();
    // The old action names are derived from the size of menuEntries_, so this has to happen before
    // the vector is cleared.
    for (std::size_t i = 0; i < menuEntries_.size(); ++i) {
        const std::string name = menuActionName(i);
        g_action_map_remove_action(actions, name.c_str());
    }
    menuEntries_.clear();
    g_menu_remove_all(menuBar_.get());
    windowListSection_.reset();

    for (std::size_t barIndex = 0; barIndex < menuBar.size(); ++barIndex) {
        const MenuBarItem& barItem = menuBar[barIndex];
        g_autoptr(GMenu) submenu = g_menu_new();
        auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
        // Separators become section boundaries.
        auto closeSection = [&] {
            // An empty section is not added, so leading, trailing or doubled separators leave no
            // trace: A, separator, separator, B gives the two sections A and B.
            if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
                g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section.get()));
                section = GObjectPtr<GMenu>::adopt(g_menu_new());
            }
        };
        for (const MenuItem& item : barItem.submenu.items) {
            if (item.isSeparator) {
                closeSection();
                continue;
            }
            // Taken before the entry is appended, so name and index agree. Numbering runs on
            // across menus: if the first menu has three items, the second begins at "m3".
            const std::string name = menuActionName(menuEntries_.size());
            const std::string detailed = "app." + name;
            menuEntries_.push_back(MenuEntry{item.action, item.targetKind, item.target});

            g_autoptr(GSimpleAction) action = g_simple_action_new(name.c_str(), nullptr);
            g_signal_connect(action, "activate", G_CALLBACK(on_menu_action_activate), this);
            g_action_map_add_action(actions, G_ACTION(action));

            g_autoptr(GMenuItem) menuItem = g_menu_item_new(item.title.c_str(), detailed.c_str());

            const std::string accelerator = acceleratorFor(item);
            if (!accelerator.empty()) {
                guint key = 0;
                GdkModifierType modifiers{};
                gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
                // Stored in GTK's own spelling, since activateAccelerator builds its search text
                // with the same function and compares the strings exactly.
                g_autofree gchar* canonical = gtk_accelerator_name(key, modifiers);
                acceleratorActions_.emplace_back(canonical, name);
                gtk_accel_group_connect(accelerators_.get(), key, modifiers, GTK_ACCEL_VISIBLE,
                                        g_cclosure_new(G_CALLBACK(on_accelerator), this, nullptr));
                // Shown beside the item.
                g_menu_item_set_attribute(menuItem, "accel", "s", accelerator.c_str());
            }
            g_menu_append_item(section.get(), menuItem);
        }
        closeSection();
        // The index is optional; while it is unset it equals no barIndex and no menu gets a window
        // list.
        if (windowsMenuIndex_ == barIndex) {
            windowListSection_ = GObjectPtr<GMenu>::adopt(g_menu_new());
            g_menu_append_section(submenu, nullptr, G_MENU_MODEL(windowListSection_.get()));
        }
        g_menu_append_submenu(menuBar_.get(), barItem.title.c_str(), G_MENU_MODEL(submenu));
    }
    rebuildWindowList();
}

void GtkApp::setWindowsMenu(std::size_t menuBarIndex) {
    // Repeating the call for the same menu must not append a second section.
    if (windowsMenuIndex_ == menuBarIndex && windowListSection_) return;
    windowsMenuIndex_ = menuBarIndex;
    windowListSection_.reset();
    const gint count = g_menu_model_get_n_items(G_MENU_MODEL(menuBar_.get()));
    // The index is already remembered at this point, so a call made before the menu exists takes
    // effect in the next setMainMenu.
    if (menuBarIndex >= static_cast<std::size_t>(count)) return;
    g_autoptr(GMenuModel) submenu =
        g_menu_model_get_item_link(G_MENU_MODEL(menuBar_.get()), static_cast<gint>(menuBarIndex), G_MENU_LINK_SUBMENU);
    if (!submenu || !G_IS_MENU(submenu)) return;
    windowListSection_ = GObjectPtr<GMenu>::adopt(g_menu_new());
    g_menu_append_section(G_MENU(submenu), nullptr, G_MENU_MODEL(windowListSection_.get()));
    rebuildWindowList();
}

// Runs when the registry reports a change and after the menu is rebuilt. The section is refilled
// in place, so the submenu keeps its link to it; without a windows menu there is nothing to fill.
void GtkApp::rebuildWindowList() {
    if (!windowListSection_) return;
    GMenu* section = windowListSection_.get();
    g_menu_remove_all(section);
    for (GtkAppWindow* window : registry_->windows) {
        if (!window->isVisible()) continue;
        const std::string title = window->title().empty() ? kApplicationName : window->title();
        g_autoptr(GMenuItem) item = g_menu_item_new(title.c_str(), nullptr);
        // The target carries the window's identifier rather than a pointer, so a stale menu item
        // cannot lead to a destroyed window. The new variant is floating and the item takes it
        // over.
        g_menu_item_set_action_and_target_value(item, (std::string("app.") + kShowWindowAction).c_str(),
                                                g_variant_new_uint32(window->identifier()));
        g_menu_append_item(section, item);
    }
}

// If the window has gone since the menu was drawn, no identifier matches and the click does
// nothing.
void GtkApp::on_show_window_activate(GSimpleAction*, GVariant* parameter, gpointer self) {
    const std::uint32_t identifier = g_variant_get_uint32(parameter);
    for (GtkAppWindow* window : static_cast<GtkApp*>(self)->registry_->windows) {
        if (window->identifier() == identifier) {
            window->makeKeyAndOrderFront();
            return;
        }
    }
}

// TRUE tells GTK the key is used up, so it does not go on to the focused widget as well.
gboolean GtkApp::on_accelerator(GtkAccelGroup*, GObject*, guint key, GdkModifierType modifiers, gpointer self) {
    static_cast<GtkApp*>(self)->activateAccelerator(key, modifiers);
    return TRUE;
}

// Searches in menu order and stops at the first match, so of two items sharing a shortcut the
// earlier one wins.
void GtkApp::activateAccelerator(guint key, GdkModifierType modifiers) {
    g_autofree gchar* name = gtk_accelerator_name(key, modifiers);
    for (const auto& [accelerator, action] : acceleratorActions_) {
        if (accelerator != name) continue;
        g_action_group_activate_action(G_ACTION_GROUP(actions_.get()), action.c_str(), nullptr);
        return;
    }
}

// "m12" is cut to "12" and read as 12. std::stoul would throw on anything but digits, so this
// handler may be connected only to actions named by menuActionName.
void GtkApp::on_menu_action_activate(GSimpleAction* action, GVariant*, gpointer self) {
    const std::string_view name = g_action_get_name(G_ACTION(action));
    const std::string index(name.substr(std::string_view(kMenuActionPrefix).size()));
    static_cast<GtkApp*>(self)->performMenuItem(std::stoul(index));
}

void GtkApp::performMenuItem(std::size_t index) {
    if (index >= menuEntries_.size()) return;
    // A copy, because the action may call setMainMenu, which clears menuEntries_ while the entry
    // is still in use.
    const MenuEntry entry = menuEntries_[index];
    // Items with a target of their own go to it, and do nothing if it is null. The rest are
    // standard actions, where a name not listed is ignored.
    if (entry.targetKind != MenuTargetKind::FirstResponder) {
        if (entry.target) entry.target->performMenuAction(entry.action);
        return;
    }
    performStandardAction(entry.action);
}

void GtkApp::performStandardAction(const std::string& action) {
    if (action == "orderFrontStandardAboutPanel:") {
        showAbout();
    } else if (action == "hide:") {
        // The desktop has no hiding of a whole application; minimising every
        // window comes closest.
        for (GtkAppWindow* window : registry_->windows) {
            if (window->isVisible()) window->miniaturize();
        }
    } else if (action == "terminate:") {
        terminate();
    } else if (action == "undo:" || action == "redo:" || action == "cut:" || action == "copy:" || action == "paste:" ||
               action == "selectAll:") {
        performEditingAction(action);
    } else if (action == "toggleFullScreen:") {
        if (GtkAppWindow* window = keyAppWindow()) window->toggleFullScreen();
    } else if (action == "performMiniaturize:") {
        if (GtkAppWindow* window = keyAppWindow()) window->performMiniaturize();
    } else if (action == "performClose:") {
        if (GtkAppWindow* window = keyAppWindow()) window->performClose();
    }
}

void GtkApp::performEditingAction(const std::string& action) {
    GtkWindow* active = activeToplevel();
    if (!active) return;
    GtkWidget* focus = gtk_window_get_focus(active);
    // Menu shortcuts come before the focused widget, so they are passed on to it.
    if (focus && GTK_IS_EDITABLE(focus)) {
        // The focused text field handles the command itself and the function ends here, so undo
        // and redo in such a field do not spill over to the page.
        GtkEditable* editable = GTK_EDITABLE(focus);
        if (action == "cut:") gtk_editable_cut_clipboard(editable);
        if (action == "copy:") gtk_editable_copy_clipboard(editable);
        if (action == "paste:") gtk_editable_paste_clipboard(editable);
        if (action == "selectAll:") gtk_editable_select_region(editable, 0, -1);
        return;
    }
    WebKitWebView* view = focus && WEBKIT_IS_WEB_VIEW(focus) ? WEBKIT_WEB_VIEW(focus) : nullptr;
    // When the focus is elsewhere in the window, the command goes to the page it shows. If the
    // active toplevel is a dialog, no registered window matches and nothing is done.
    if (!view) {
        for (GtkAppWindow* window : registry_->windows) {
            if (window->gtkWindow() != active) continue;
            if (auto* web = dynamic_cast<GtkWebView*>(window->contentWebView())) view = web->widget();
        }
    }
    if (!view) return;
    // The last arm stands for "selectAll:", which holds because performStandardAction passes on
    // just these six names. A new editing action needs its own arm.
    const char* command = action == "undo:"    ? WEBKIT_EDITING_COMMAND_UNDO
                          : action == "redo:"  ? WEBKIT_EDITING_COMMAND_REDO
                          : action == "cut:"   ? WEBKIT_EDITING_COMMAND_CUT
                          : action == "copy:"  ? WEBKIT_EDITING_COMMAND_COPY
                          : action == "paste:" ? WEBKIT_EDITING_COMMAND_PASTE
                                               : WEBKIT_EDITING_COMMAND_SELECT_ALL;
    webkit_web_view_execute_editing_command(view, command);
}

void GtkApp::showAbout() {
    GtkAppWindow* key = keyAppWindow();
    // The title last: setting the name or version rewrites it.
    gtk_show_about_dialog(key ? key->gtkWindow() : nullptr, "program-name", kApplicationName, "version",
                          version_.c_str(), "logo", icon_.get(), "title", kAboutTitle, nullptr);
}

// --- alerts -----------------------------------------------------------------

AlertResult GtkApp::runModal(const Alert& alert) {
    AlertResult cancelled;
    cancelled.response = 0;
    // An alert opened during the quit would start another nested loop after terminate() has
    // answered the waiting ones, so it is cancelled with 0 instead.
    if (terminating_) return cancelled;
    GtkAppWindow* key = keyAppWindow();
    AlertDialog built = buildAlertDialog(alert, key ? key->gtkWindow() : nullptr, GTK_DIALOG_MODAL);
    GtkDialog* dialog = GTK_DIALOG(built.dialog);
    // Entered before the nested loop starts, so that terminate() can find the dialog and answer
    // it.
    modalDialogs_.push_back(dialog);
    // Presented, not only shown: the alert takes the keyboard focus.
    gtk_window_present(GTK_WINDOW(built.dialog));
    // A nested main loop: timers and page callbacks keep running meanwhile.
    const gint response = gtk_dialog_run(dialog);
    std::erase(modalDialogs_, dialog);
    // Read before the dialog is destroyed, since the entry and its text go with it.
    AlertResult result = alertResult(response, built);
    gtk_widget_destroy(built.dialog);
    return result;
}

void GtkApp::beginSheetModal(const Alert& alert, Window& window, std::function<void(AlertResult)> completionHandler) {
    // A reference cast: a window of another class throws std::bad_cast before any dialog is built.
    auto& parent = dynamic_cast<GtkAppWindow&>(window);
    AlertDialog built = buildAlertDialog(
        alert, parent.gtkWindow(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT));
    // Owned by the dialog once attached below, so nothing else may delete it. The signal handler
    // gets the same plain pointer.
    auto* sheet = new Sheet{built, std::move(completionHandler)};
    // The sheet lives as long as its dialog; a dialog destroyed with its
    // window drops the completion unanswered.
    g_object_set_data_full(G_OBJECT(built.dialog), "qb-sheet", sheet,
                           [](gpointer data) { delete static_cast<Sheet*>(data); });
    g_signal_connect(built.dialog, "response", G_CALLBACK(on_sheet_response), sheet);
    // Returns at once; presenting gives the sheet the keyboard focus.
    gtk_window_present(GTK_WINDOW(built.dialog));
}

void GtkApp::on_sheet_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* sheet = static_cast<Sheet*>(data);
    // Handling one answer can bring on another response from the same dialog; later ones are
    // dropped.
    if (sheet->answered) return;
    sheet->answered = true;
    const AlertResult result = alertResult(response, sheet->built);
    // Moved out of the sheet because the completion may cause the dialog, and the sheet with it,
    // to be deleted while the function is still running. It is called last, from local copies, and
    // nothing touches the sheet afterwards.
    auto completion = std::move(sheet->completion);
    gtk_widget_hide(GTK_WIDGET(dialog));
    destroyWidgetLater(GTK_WIDGET(g_object_ref(dialog)));
    if (completion) completion(result);
}

}  // namespace qb::gtk
