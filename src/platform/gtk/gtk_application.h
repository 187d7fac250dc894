#pragma once

// The application object: one instance per session (a second launch asks the
// first, over the session bus, to activate), a menu bar of GActions shown in
// every window, modal alerts and sheets as GtkMessageDialogs. Main thread only.
//
// Not a GtkApplication: its start-up waits for the desktop portal to be
// started whenever no session manager runs, which delays the first window.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_window.h"
#include "platform/toolkit.h"

namespace qb::gtk {

// The application's answers to the toolkit's launch and reopen messages.
struct ApplicationHandlers {
    std::function<void()> didFinishLaunching;
    std::function<bool(bool hasVisibleWindows)> shouldHandleReopen;
};

class GtkApp final : public Application {
public:
    explicit GtkApp(const std::string& applicationId);
    ~GtkApp() override;
    GtkApp(const GtkApp&) = delete;
    GtkApp& operator=(const GtkApp&) = delete;

    void setHandlers(ApplicationHandlers handlers) { handlers_ = std::move(handlers); }
    // Shown by the about item.
    void setVersion(std::string version) { version_ = std::move(version); }
    // The application's icon as an image file (the bundle's 48 px PNG): windows
    // and the about box show it.
    void setIconFile(std::string path) { iconFile_ = std::move(path); }
    // Runs the main loop until terminate() or a quit request; returns when it ends.
    int run();

    std::unique_ptr<Window> newWindow(Rect contentRect, unsigned styleMask) override;
    Window* keyWindow() override;
    // There is no Dock; nothing to do.
    void setActivationPolicy(int) override {}
    void activateIgnoringOtherApps(bool flag) override;
    void terminate() override;
    void setMainMenu(const MenuBar& menuBar) override;
    // The menu gets a section listing the shown windows.
    void setWindowsMenu(std::size_t menuBarIndex) override;
    // Escape, or closing the dialog, answers the last button when there are
    // two or more (the cancelling one by convention), else 0: never the first.
    AlertResult runModal(const Alert& alert) override;
    void beginSheetModal(const Alert& alert, Window& window, std::function<void(AlertResult)> completionHandler) override;

private:
    struct MenuEntry {
        std::string action;
        MenuTargetKind targetKind = MenuTargetKind::FirstResponder;
        MenuTarget* target = nullptr;
    };

    static void on_name_acquired(GDBusConnection*, const gchar*, gpointer);
    static void on_name_lost(GDBusConnection*, const gchar*, gpointer);
    static void on_bus_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant*, GDBusMethodInvocation*, gpointer);
    static void on_remote_activate_done(GObject*, GAsyncResult*, gpointer);
    static gboolean on_launch_idle(gpointer);
    static gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer);
    static void on_menu_action_activate(GSimpleAction*, GVariant*, gpointer);
    static void on_show_window_activate(GSimpleAction*, GVariant*, gpointer);
    static void on_sheet_response(GtkDialog*, gint, gpointer);
    static gboolean on_quit_signal(gpointer);

    void registerOnBus();
    void nameLost(GDBusConnection* connection);
    void activateRemote(GDBusConnection* connection);
    void activateRequested(GVariant* platformData);
    void startup();
    void activate();
    void shutdown();
    void unregisterFromBus();
    void activateAccelerator(guint key, GdkModifierType modifiers);
    void performMenuItem(std::size_t index);
    void performStandardAction(const std::string& action);
    void performEditingAction(const std::string& action);
    void showAbout();
    void rebuildWindowList();
    GtkAppWindow* keyAppWindow() const;
    GtkAppWindow* frontAppWindow() const;

    struct MainLoopUnref {
        void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
    };

    // Empty when the given id is no valid bus name: then there is no single instance.
    std::string applicationId_;
    std::unique_ptr<GMainLoop, MainLoopUnref> loop_;
    GObjectPtr<GDBusConnection> bus_;
    guint nameOwnerId_ = 0;
    guint objectRegistrationId_ = 0;
    bool ownsName_ = false;
    bool started_ = false;
    std::shared_ptr<WindowRegistry> registry_ = std::make_shared<WindowRegistry>();
    ApplicationHandlers handlers_;
    std::string version_;
    std::string iconFile_;
    GObjectPtr<GdkPixbuf> icon_;
    bool launched_ = false;
    bool terminating_ = false;
    std::vector<guint> signalSources_;

    GObjectPtr<GMenu> menuBar_;
    // Shown under the "app" prefix in every window, with the menu's keys.
    GObjectPtr<GSimpleActionGroup> actions_;
    GObjectPtr<GtkAccelGroup> accelerators_;
    // Accelerator names, as GTK spells them, to the actions they activate.
    std::vector<std::pair<std::string, std::string>> acceleratorActions_;
    std::vector<MenuEntry> menuEntries_;
    std::optional<std::size_t> windowsMenuIndex_;
    GObjectPtr<GMenu> windowListSection_;

    // Dialogs of runModal calls still waiting, innermost last.
    std::vector<GtkDialog*> modalDialogs_;
};

}  // namespace qb::gtk
