#pragma once

// The application object on GtkApplication: one instance per session (a
// second launch activates the first), a menu bar of GActions, modal alerts
// and sheets as GtkMessageDialogs. Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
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
    // A directory searched for the application's icon (the bundle's share/icons).
    void addIconSearchPath(std::string path) { iconSearchPaths_.push_back(std::move(path)); }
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

    static void on_startup(GApplication*, gpointer);
    static void on_activate(GApplication*, gpointer);
    static void on_shutdown(GApplication*, gpointer);
    static void on_menu_action_activate(GSimpleAction*, GVariant*, gpointer);
    static void on_show_window_activate(GSimpleAction*, GVariant*, gpointer);
    static void on_sheet_response(GtkDialog*, gint, gpointer);
    static gboolean on_quit_signal(gpointer);

    void startup();
    void activate();
    void shutdown();
    void performMenuItem(std::size_t index);
    void performStandardAction(const std::string& action);
    void performEditingAction(const std::string& action);
    void showAbout();
    void rebuildWindowList();
    int menuBarHeight();
    GtkAppWindow* keyAppWindow() const;
    GtkAppWindow* frontAppWindow() const;

    GObjectPtr<::GtkApplication> application_;
    std::shared_ptr<WindowRegistry> registry_ = std::make_shared<WindowRegistry>();
    ApplicationHandlers handlers_;
    std::string version_;
    std::vector<std::string> iconSearchPaths_;
    bool launched_ = false;
    bool terminating_ = false;
    std::vector<guint> signalSources_;

    GObjectPtr<GMenu> menuBar_;
    std::vector<MenuEntry> menuEntries_;
    std::optional<std::size_t> windowsMenuIndex_;
    GObjectPtr<GMenu> windowListSection_;
    std::optional<int> menuBarHeight_;

    // Dialogs of runModal calls still waiting, innermost last.
    std::vector<GtkDialog*> modalDialogs_;
};

}  // namespace qb::gtk
