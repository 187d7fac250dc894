#pragma once

// The application object on GTK: its launch and reopen (through
// SingleInstance), its windows, the menu bar (MenuActions) and alerts
// (AlertDialogs), and the menu's standard actions. Main thread only.
//
// Not a GtkApplication: its start-up waits for the desktop portal to be
// started whenever no session manager runs, which delays the first window.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtk/alert_dialogs.h"
#include "gtk/download_list_gtk.h"
#include "gtk/gobject_ptr.h"
#include "gtk/menu_actions.h"
#include "gtk/single_instance.h"
#include "gtk/window_gtk.h"
#include "platform/toolkit.h"

namespace qb::gtk {

// The application's answers to the toolkit's launch and reopen messages.
struct ApplicationHandlers {
    std::function<void()> didFinishLaunching;
    std::function<bool(bool hasVisibleWindows)> shouldHandleReopen;
    // The user asked to quit (the quit item or its key); the handler calls
    // terminate() when the app may go. Unset: the app goes at once.
    std::function<void()> terminateRequested = nullptr;
};

class ApplicationGtk final : public Application {
public:
    explicit ApplicationGtk(const std::string& applicationId);
    ~ApplicationGtk() override;
    ApplicationGtk(const ApplicationGtk&) = delete;
    ApplicationGtk& operator=(const ApplicationGtk&) = delete;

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
    std::optional<Size> screenWorkArea() const override;
    // There is no Dock; nothing to do.
    void setActivationPolicy(int) override {}
    void activateIgnoringOtherApps(bool flag) override;
    void terminate() override;
    void setMainMenu(const MenuBar& menuBar) override;
    // The menu gets a section listing the shown windows.
    void setWindowsMenu(std::size_t menuBarIndex) override;
    // A menu action on the page under the pointer (see MenuActions).
    bool performPageAction(MenuAction action, WebView& page) { return menu_.performPageAction(action, page); }
    // Escape, or closing the dialog, answers the last button when there are
    // two or more (the cancelling one by convention), else 0: never the first.
    AlertResult runModal(const Alert& alert) override;
    SheetId beginSheetModal(const Alert& alert, Window& window,
                            std::function<void(AlertResult)> completionHandler) override;
    void endSheet(SheetId sheet) override { alerts_.endSheet(sheet); }
    void showDownloadList(const std::vector<DownloadListItem>& items,
                          std::function<void(std::size_t, DownloadButton)> chosen, bool present) override;

private:
    static gboolean on_quit_signal(gpointer);

    void activateRequested(GVariant* platformData);
    void startup();
    void activate();
    void shutdown();
    void performStandardAction(MenuAction action);
    void performEditingAction(MenuAction action);
    void showAbout();
    WindowGtk* keyAppWindow() const;
    WindowGtk* frontAppWindow() const;

    struct MainLoopUnref {
        void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
    };

    std::unique_ptr<GMainLoop, MainLoopUnref> loop_;
    SingleInstance singleInstance_;
    bool started_ = false;
    std::shared_ptr<WindowRegistry> registry_ = std::make_shared<WindowRegistry>();
    ApplicationHandlers handlers_;
    std::string version_;
    std::string iconFile_;
    GObjectPtr<GdkPixbuf> icon_;
    bool launched_ = false;
    bool terminating_ = false;
    std::vector<guint> signalSources_;
    MenuActions menu_;
    std::unique_ptr<DownloadListGtk> downloadList_;
    AlertDialogs alerts_{menu_.accelerators()};
};

}  // namespace qb::gtk
