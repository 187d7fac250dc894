/*
 * Runs the GTK program from first activation to quit and routes the menu's standard actions. run()
 * starts the single-instance service and then the main loop; GTK itself is initialised only when
 * an activation arrives. The first activation calls didFinishLaunching, later ones report a
 * reopen. Windows, the menu's window list and the searches for a target window all work on the
 * shared registry_. terminating_ ties the quit together: once set, activations are dropped, modal
 * alerts are answered without being shown and a loop not yet running is not entered.
 */
#include "gtk/application_gtk.h"

#include <glib-unix.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <csignal>

#include "gtk/print_dialog_gtk.h"
#include "gtk/web_view_gtk.h"

namespace qb::gtk {

namespace {

constexpr const char* kApplicationName = "퀼베이";
constexpr const char* kAboutTitle = "퀼베이 정보";
constexpr const char* kStartupIdKey = "desktop-startup-id";

// Looks through all GTK toplevels rather than the registry, so an active dialog with a text field
// is found too. The list cells belong to the caller but the windows do not, hence only the list is
// freed. Null when no window of this process is active.
GtkWindow* activeToplevel() {
    GtkWindow* active = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item && !active; item = item->next) {
        if (gtk_window_is_active(GTK_WINDOW(item->data))) active = GTK_WINDOW(item->data);
    }
    g_list_free(toplevels);
    return active;
}

}  // namespace

ApplicationGtk::ApplicationGtk(const std::string& applicationId)
    : singleInstance_(applicationId, SingleInstance::Handlers{
                                         [this](GVariant* platformData) { activateRequested(platformData); },
                                         [this] {
                                             // Set as well as quitting the loop, because
                                             // g_main_loop_quit() has no lasting effect on a loop
                                             // that is not running yet; run() tests the flag
                                             // before it enters the loop.
                                             terminating_ = true;
                                             if (loop_) g_main_loop_quit(loop_.get());
                                         },
                                     }),
      menu_(registry_, [this](MenuAction action) { performStandardAction(action); }) {
    registry_->changed = [this] { menu_.rebuildWindowList(); };
}

// The registry is shared and can outlive this object, so its callback, which captures `this`, is
// cleared first. The signal sources hold the same raw pointer and must go too; their ids are still
// valid because on_quit_signal() keeps its sources.
ApplicationGtk::~ApplicationGtk() {
    registry_->changed = nullptr;
    for (guint source : signalSources_) g_source_remove(source);
    singleInstance_.stop();
}

int ApplicationGtk::run() {
    // The system's quit requests end the run like the quit item does, so
    // frames and site data are written out.
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        signalSources_.push_back(g_unix_signal_add(signal, on_quit_signal, this));
    // Made before start(), since the handlers passed to singleInstance_ quit the loop through
    // loop_.
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    singleInstance_.start();
    if (!terminating_) g_main_loop_run(loop_.get());
    // Without an activation GTK was not initialised by startup(), so the clipboard work in
    // shutdown() has to be skipped.
    if (started_) shutdown();
    singleInstance_.stop();
    loop_.reset();
    return 0;
}

// --- lifecycle --------------------------------------------------------------

gboolean ApplicationGtk::on_quit_signal(gpointer self) {
    static_cast<ApplicationGtk*>(self)->terminate();
    // The source stays installed so that the destructor can remove it by id; a repeated signal is
    // harmless because terminate() returns at once the second time.
    return G_SOURCE_CONTINUE;
}

// Handles first launch and reopen alike. An activation that arrives while quitting is ignored, so
// no window opens on the way out. `platformData` may be null.
void ApplicationGtk::activateRequested(GVariant* platformData) {
    if (terminating_) return;
    if (!started_) startup();
#ifdef GDK_WINDOWING_X11
    // The launcher's start-up notification ends when the reopened window shows.
    const char* startupId = nullptr;
    // "&s" borrows the string from platformData, so it is used here and not kept. The id has to be
    // set before activate(), which is where a window may be shown.
    if (platformData) g_variant_lookup(platformData, kStartupIdKey, "&s", &startupId);
    GdkDisplay* display = gdk_display_get_default();
    if (startupId && display && GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_set_startup_notification_id(display, startupId);
#else
    (void)platformData;
#endif
    activate();
}

// Runs once, before the application's handlers, as they create widgets and need GTK initialised.
// The icon path is read here, so setIconFile() has to come before run(). An unreadable file leaves
// icon_ empty and the windows without a default icon.
void ApplicationGtk::startup() {
    started_ = true;
    gtk_init(nullptr, nullptr);
    // Read from the file rather than looked up by name: loading the icon theme
    // costs ~30 ms on the way to the first page.
    if (!iconFile_.empty()) icon_ = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(iconFile_.c_str(), nullptr));
    if (icon_) gtk_window_set_default_icon(icon_.get());
}

void ApplicationGtk::activate() {
    if (!launched_) {
        // Set before the handler runs, so an activation delivered from a nested loop inside it
        // counts as a reopen and not as a second launch.
        launched_ = true;
        if (handlers_.didFinishLaunching) handlers_.didFinishLaunching();
        return;
    }
    // A second launch of the program lands here: the desktop's reopen.
    bool hasVisibleWindows = false;
    // Windows that exist but are all hidden give false, as does an empty registry.
    for (WindowGtk* window : registry_->windows) hasVisibleWindows = hasVisibleWindows || window->isVisible();
    if (handlers_.shouldHandleReopen) handlers_.shouldHandleReopen(hasVisibleWindows);
}

// Runs after the loop has ended. terminate() has flushed the frames already, but the
// single-instance quit handler ends the loop without doing so, hence the flush here. The display
// flush sends requests still queued on the connection before the process exits.
void ApplicationGtk::shutdown() {
    for (WindowGtk* window : registry_->windows) window->flushFrame();
    // A clipboard manager, where the desktop runs one, keeps a copied address
    // after we are gone; without one this returns at once.
    gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

// Only asks the loops to end and returns to its caller; run() goes on to shutdown() once they have
// unwound. The flag is set first so that a call made again from anything below does nothing.
void ApplicationGtk::terminate() {
    if (terminating_) return;
    terminating_ = true;
    for (WindowGtk* window : registry_->windows) window->flushFrame();
    if (loop_) g_main_loop_quit(loop_.get());
    // Nested loops of modal alerts and of the print dialog would hold the quit
    // back until answered.
    alerts_.endModalLoops();
    endPrintDialogs();
}

// --- windows ----------------------------------------------------------------

std::unique_ptr<Window> ApplicationGtk::newWindow(Rect contentRect, unsigned styleMask) {
    return std::make_unique<WindowGtk>(menu_.model(), menu_.actions(), menu_.accelerators(), registry_, contentRect,
                                       styleMask);
}

// Null when no shown window is active, for example while another program has the focus; callers
// must check.
WindowGtk* ApplicationGtk::keyAppWindow() const {
    for (WindowGtk* window : registry_->windows) {
        if (window->isVisible() && window->isActive()) return window;
    }
    return nullptr;
}

// Takes the registry's last shown window as the front one: with A, B and C registered and C
// hidden, the answer is B.
WindowGtk* ApplicationGtk::frontAppWindow() const {
    for (auto it = registry_->windows.rbegin(); it != registry_->windows.rend(); ++it) {
        if ((*it)->isVisible()) return *it;
    }
    return nullptr;
}

Window* ApplicationGtk::keyWindow() { return keyAppWindow(); }

void ApplicationGtk::showDownloadList(const std::vector<DownloadListItem>& items,
                                      std::function<void(std::size_t, DownloadButton)> chosen, bool present) {
    if (!downloadList_) {
        // Made when first asked for; until then nothing needs updating.
        if (!present) return;
        downloadList_ = std::make_unique<DownloadListGtk>();
    }
    // Once the list exists it is updated even when `present` is false.
    downloadList_->show(items, std::move(chosen), present);
}

std::optional<Size> ApplicationGtk::screenWorkArea() const {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // A display need not name a primary monitor (Wayland does not), so the first one stands in.
    // The work area leaves out desktop panels and is in application pixels, not device pixels.
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return Size{static_cast<double>(area.width), static_cast<double>(area.height)};
}

// Prefers the active window, so a second shown window is not raised over it. The flag has no
// effect, and with no shown window nothing happens.
void ApplicationGtk::activateIgnoringOtherApps(bool) {
    WindowGtk* window = keyAppWindow();
    if (!window) window = frontAppWindow();
    if (window) window->present();
}

// --- menus ------------------------------------------------------------------

void ApplicationGtk::setMainMenu(const MenuBar& menuBar) { menu_.setMenuBar(menuBar); }

void ApplicationGtk::setWindowsMenu(std::size_t menuBarIndex) { menu_.setWindowsMenu(menuBarIndex); }

void ApplicationGtk::performStandardAction(MenuAction action) {
    // Has no default case, so the compiler can warn when a new MenuAction is not handled here. The
    // window actions do nothing when there is no key window.
    switch (action) {
    case MenuAction::orderFrontStandardAboutPanel: showAbout(); break;
    case MenuAction::terminate:
        // A page waiting on its print dialog could not answer whether it may go.
        cancelPrintDialog();
        if (handlers_.terminateRequested) {
            handlers_.terminateRequested();
        } else {
            terminate();
        }
        break;
    case MenuAction::undo:
    case MenuAction::redo:
    case MenuAction::cut:
    case MenuAction::copy:
    case MenuAction::paste:
    case MenuAction::selectAll: performEditingAction(action); break;
    case MenuAction::toggleFullScreen:
        if (WindowGtk* window = keyAppWindow()) window->toggleFullScreen();
        break;
    case MenuAction::performMiniaturize:
        if (WindowGtk* window = keyAppWindow()) window->performMiniaturize();
        break;
    case MenuAction::performClose:
        if (WindowGtk* window = keyAppWindow()) window->performClose();
        break;
    // Sent to their targets, never here.
    case MenuAction::checkFromMenu:
    case MenuAction::resetSitePermissions:
    case MenuAction::showDownloads:
    case MenuAction::copyLink:
    case MenuAction::find:
    case MenuAction::print:
    case MenuAction::reload:
    case MenuAction::zoomIn:
    case MenuAction::zoomOut:
    case MenuAction::zoomReset:
    case MenuAction::goHome:
    case MenuAction::goBack:
    case MenuAction::goForward:
    case MenuAction::openInBrowser: break;
    }
}

void ApplicationGtk::performEditingAction(MenuAction action) {
    GtkWindow* active = activeToplevel();
    if (!active) return;
    GtkWidget* focus = gtk_window_get_focus(active);
    // Menu shortcuts come before the focused widget, so they are passed on to it.
    if (focus && GTK_IS_EDITABLE(focus)) {
        GtkEditable* editable = GTK_EDITABLE(focus);
        if (action == MenuAction::cut) gtk_editable_cut_clipboard(editable);
        if (action == MenuAction::copy) gtk_editable_copy_clipboard(editable);
        if (action == MenuAction::paste) gtk_editable_paste_clipboard(editable);
        if (action == MenuAction::selectAll) gtk_editable_select_region(editable, 0, -1);
        return;
    }
    WebKitWebView* view = focus && WEBKIT_IS_WEB_VIEW(focus) ? WEBKIT_WEB_VIEW(focus) : nullptr;
    // The focus may be on something else, such as a button, or nowhere; then the page of the
    // active window is meant. An active toplevel outside the registry matches nothing and the
    // action is dropped. The cast gives null for a window without a page.
    if (!view) {
        for (WindowGtk* window : registry_->windows) {
            if (window->gtkWindow() != active) continue;
            if (auto* web = dynamic_cast<WebViewGtk*>(window->contentWebView())) view = web->widget();
        }
    }
    if (!view) return;
    // The last branch stands for selectAll: performStandardAction() passes on just the six editing
    // actions, and a seventh would need its own branch.
    const char* command = action == MenuAction::undo    ? WEBKIT_EDITING_COMMAND_UNDO
                          : action == MenuAction::redo  ? WEBKIT_EDITING_COMMAND_REDO
                          : action == MenuAction::cut   ? WEBKIT_EDITING_COMMAND_CUT
                          : action == MenuAction::copy  ? WEBKIT_EDITING_COMMAND_COPY
                          : action == MenuAction::paste ? WEBKIT_EDITING_COMMAND_PASTE
                                                        : WEBKIT_EDITING_COMMAND_SELECT_ALL;
    webkit_web_view_execute_editing_command(view, command);
}

void ApplicationGtk::showAbout() {
    WindowGtk* key = keyAppWindow();
    // The title last: setting the name or version rewrites it.
    gtk_show_about_dialog(key ? key->gtkWindow() : nullptr, "program-name", kApplicationName, "version",
                          version_.c_str(), "logo", icon_.get(), "title", kAboutTitle, nullptr);
}

// --- alerts -----------------------------------------------------------------

AlertResult ApplicationGtk::runModal(const Alert& alert) {
    AlertResult cancelled;
    cancelled.response = 0;
    // A new nested loop would hold up a quit whose waiting alerts terminate() has already ended,
    // so the alert is answered with 0 and not shown.
    if (terminating_) return cancelled;
    WindowGtk* key = keyAppWindow();
    return alerts_.runModal(alert, key ? key->gtkWindow() : nullptr);
}

SheetId ApplicationGtk::beginSheetModal(const Alert& alert, Window& window,
                                        std::function<void(AlertResult)> completionHandler) {
    // The reference cast throws std::bad_cast for a window of another toolkit; those from
    // newWindow() are WindowGtk.
    auto& parent = dynamic_cast<WindowGtk&>(window);
    return alerts_.beginSheet(alert, parent.gtkWindow(), std::move(completionHandler));
}

}  // namespace qb::gtk
