#include "gtk/window_gtk.h"

#include <algorithm>
#include <cmath>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "gtk/deferred_destroy.h"
#include "gtk/extra_bindings_gtk.h"
#include "gtk/heap_trim.h"
#include "gtk/print_dialog_gtk.h"
#include "gtk/web_view_gtk.h"

namespace qb::gtk {

namespace {

// Frame changes come in bursts while the user drags; one write per pause.
constexpr guint kFrameSaveDelayMs = 400;
constexpr guint kPulseIntervalMs = 100;
constexpr double kPulseStep = 0.1;
// A saved frame must show at least this much of itself inside a work area.
constexpr int kMinimumVisible = 48;

int points(double value) { return static_cast<int>(std::lround(std::max(0.0, value))); }

GdkRectangle intersection(const GdkRectangle& a, const GdkRectangle& b) {
    GdkRectangle result{};
    if (!gdk_rectangle_intersect(&a, &b, &result)) return GdkRectangle{0, 0, 0, 0};
    return result;
}

// The frame as it may be shown: unchanged when enough of it lies in a
// monitor's work area, else moved (and shrunk if need be) into the primary one.
SavedFrame fitToScreen(SavedFrame frame) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return frame;
    const GdkRectangle wanted{frame.x, frame.y, frame.width, frame.height};
    const int monitors = gdk_display_get_n_monitors(display);
    for (int i = 0; i < monitors; ++i) {
        GdkRectangle area;
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        const GdkRectangle shared = intersection(wanted, area);
        if (shared.width >= std::min(kMinimumVisible, frame.width) &&
            shared.height >= std::min(kMinimumVisible, frame.height))
            return frame;
    }
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (!primary && monitors > 0) primary = gdk_display_get_monitor(display, 0);
    if (!primary) return frame;
    GdkRectangle area;
    gdk_monitor_get_workarea(primary, &area);
    frame.width = std::min(frame.width, area.width);
    frame.height = std::min(frame.height, area.height);
    frame.x = std::clamp(frame.x, area.x, area.x + area.width - frame.width);
    frame.y = std::clamp(frame.y, area.y, area.y + area.height - frame.height);
    return frame;
}

// Wayland neither tells a client where its windows are nor lets it place
// them: the compositor does, so positions are neither read nor asked for.
bool compositorPlacesWindows(GtkWidget* widget) {
#ifdef GDK_WINDOWING_WAYLAND
    return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(widget));
#else
    (void)widget;
    return false;
#endif
}

}  // namespace

WindowGtk::WindowGtk(GMenuModel* menuBar, GActionGroup* actions, GtkAccelGroup* accelerators,
                     std::shared_ptr<WindowRegistry> registry, Rect contentRect, unsigned styleMask)
    : registry_(std::move(registry)),
      identifier_(registry_->nextIdentifier++),
      styleMask_(styleMask),
      contentSize_{contentRect.width, contentRect.height} {
    // GTK owns a toplevel's first reference; this one is ours.
    window_ = GObjectPtr<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = gtkWindow();
    // A group of its own: a dialog on this window blocks this window only.
    g_autoptr(GtkWindowGroup) group = gtk_window_group_new();
    gtk_window_group_add_window(group, window);
    gtk_widget_insert_action_group(window_.get(), "app", actions);
    gtk_window_add_accel_group(window, accelerators);

    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), layout);
    menuBar_ = gtk_menu_bar_new_from_model(menuBar);
    gtk_box_pack_start(GTK_BOX(layout), menuBar_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(layout), originBar_.widget(), FALSE, FALSE, 0);
    GtkWidget* downloadRows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(layout), downloadRows, FALSE, FALSE, 0);
    // The content under an overlay: messages over the bottom of the page never move it.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_box_pack_start(GTK_BOX(layout), overlay, TRUE, TRUE, 0);
    content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(overlay), content_);
    GtkWidget* downloadMessages = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_valign(downloadMessages, GTK_ALIGN_END);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), downloadMessages);
    downloadBar_ = std::make_unique<DownloadBarGtk>(downloadRows, downloadMessages);
    layout_ = layout;
    gtk_widget_show_all(layout);

    gtk_window_set_deletable(window, (styleMask & WindowStyle::Closable) != 0);
    gtk_window_set_resizable(window, (styleMask & WindowStyle::Resizable) != 0);

    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press_event), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure_event), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state_event), this);

    registry_->windows.push_back(this);
    registry_->notifyChanged();
}

WindowGtk::~WindowGtk() {
    liveness_.end();
    if (showSource_) g_source_remove(std::exchange(showSource_, 0));
    flushFrame();
    stopPulse();
    std::erase(registry_->windows, this);
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    // The web view belongs to its own wrapper; it must not die with the window.
    if (webContent_ && webContentLiveness_.alive()) g_signal_handlers_disconnect_by_data(webContent_->widget(), this);
    pageOverlays_.reset();
    gtk_widget_hide(window_.get());
    // The owner may be letting go from inside one of this window's signals.
    destroyWidgetLater(window_.release());
    returnFreedHeapSoon();
    registry_->notifyChanged();
}

void WindowGtk::setTitle(const std::string& title) {
    title_ = title;
    gtk_window_set_title(gtkWindow(), title.c_str());
    registry_->notifyChanged();
}

void WindowGtk::setMinSize(Size size) {
    // On the content, so the menu bar comes on top of the minimum.
    gtk_widget_set_size_request(content_, points(size.width), points(size.height));
}

void WindowGtk::clearContent() {
    stopPulse();
    pageOverlays_.reset();
    GList* children = gtk_container_get_children(GTK_CONTAINER(content_));
    for (GList* child = children; child; child = child->next)
        gtk_container_remove(GTK_CONTAINER(content_), GTK_WIDGET(child->data));
    g_list_free(children);
    if (webContent_ && webContentLiveness_.alive()) g_signal_handlers_disconnect_by_data(webContent_->widget(), this);
    pageFullScreenChanged(false);
    webContent_ = nullptr;
    webContentLiveness_ = {};
}

void WindowGtk::setContentView(WebView& webView) {
    auto& view = dynamic_cast<WebViewGtk&>(webView);
    clearContent();
    pageOverlays_ = std::make_unique<PageOverlaysGtk>(view.widget());
    gtk_box_pack_start(GTK_BOX(content_), pageOverlays_->widget(), TRUE, TRUE, 0);
    gtk_widget_show(pageOverlays_->widget());
    // Not handled here: the engine then puts the window itself in fullscreen.
    GtkWidget* widget = GTK_WIDGET(view.widget());
    g_signal_connect(widget, "enter-fullscreen", G_CALLBACK(on_page_enter_fullscreen), this);
    g_signal_connect(widget, "leave-fullscreen", G_CALLBACK(on_page_leave_fullscreen), this);
    webContent_ = &view;
    webContentLiveness_ = view.liveness();
}

gboolean WindowGtk::on_page_enter_fullscreen(GtkWidget*, gpointer self) {
    static_cast<WindowGtk*>(self)->pageFullScreenChanged(true);
    return FALSE;
}

gboolean WindowGtk::on_page_leave_fullscreen(GtkWidget*, gpointer self) {
    static_cast<WindowGtk*>(self)->pageFullScreenChanged(false);
    return FALSE;
}

void WindowGtk::pageFullScreenChanged(bool entered) {
    if (!entered) {
        for (auto& bar : std::exchange(hiddenForPage_, {})) gtk_widget_show(bar.get());
        // The window may still be in its own full screen, which keeps the menu bar hidden.
        fullScreenChanged();
        return;
    }
    // An element in fullscreen (a video, a slide) is the whole screen, as the page asked.
    GList* children = gtk_container_get_children(GTK_CONTAINER(layout_));
    for (GList* child = children; child; child = child->next) {
        GtkWidget* bar = GTK_WIDGET(child->data);
        if (bar == content_ || gtk_widget_is_ancestor(content_, bar) || !gtk_widget_get_visible(bar)) continue;
        gtk_widget_hide(bar);
        hiddenForPage_.push_back(GObjectPtr<GtkWidget>::retain(bar));
    }
    g_list_free(children);
}

WebView* WindowGtk::contentWebView() const {
    if (!webContent_ || !webContentLiveness_.alive()) return nullptr;
    return webContent_;
}

void WindowGtk::setProgressContent(const std::string& text, Rect labelFrame, Rect barFrame) {
    clearContent();
    // A progress window has nothing to do with the page commands.
    gtk_widget_hide(menuBar_);
    const double height = contentSize_.height;
    // Frames come with the origin at the bottom left; GtkFixed counts from the top.
    auto top = [height](const Rect& frame) { return points(height - frame.y - frame.height); };

    GtkWidget* layout = gtk_fixed_new();
    gtk_widget_set_size_request(layout, points(contentSize_.width), points(contentSize_.height));

    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    // The frame's width, not the text's, decides the label's size.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_set_size_request(label, points(labelFrame.width), points(labelFrame.height));
    gtk_fixed_put(GTK_FIXED(layout), label, points(labelFrame.x), top(labelFrame));

    GtkWidget* bar = gtk_progress_bar_new();
    gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(bar), kPulseStep);
    // Named by its label, so that a screen reader says what is in progress.
    atk_object_set_name(gtk_widget_get_accessible(bar), text.c_str());
    gtk_widget_set_size_request(bar, points(barFrame.width), points(barFrame.height));
    gtk_widget_set_valign(bar, GTK_ALIGN_CENTER);
    gtk_fixed_put(GTK_FIXED(layout), bar, points(barFrame.x), top(barFrame));

    gtk_box_pack_start(GTK_BOX(content_), layout, TRUE, TRUE, 0);
    gtk_widget_show_all(layout);

    pulseSource_ =
        g_timeout_add_full(G_PRIORITY_DEFAULT, kPulseIntervalMs, on_pulse_timeout, g_object_ref(bar), g_object_unref);
}

gboolean WindowGtk::on_pulse_timeout(gpointer bar) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
    return G_SOURCE_CONTINUE;
}

void WindowGtk::stopPulse() {
    if (pulseSource_) g_source_remove(std::exchange(pulseSource_, 0));
}

void WindowGtk::center() {
    if (compositorPlacesWindows(window_.get())) return;
    GtkWindow* window = gtkWindow();
    if (!gtk_widget_get_visible(window_.get())) {
        // Applied at the next show only: GTK_WIN_POS_CENTER would otherwise
        // put the window back in the middle every time it is shown again.
        centerPending_ = true;
        lastFrame_.reset();
        return;
    }
    GdkDisplay* display = gtk_widget_get_display(window_.get());
    GdkWindow* gdkWindow = gtk_widget_get_window(window_.get());
    GdkMonitor* monitor = gdkWindow ? gdk_display_get_monitor_at_window(display, gdkWindow) : nullptr;
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void WindowGtk::makeKeyAndOrderFront() {
    if (gtk_widget_get_visible(window_.get())) {
        gtk_window_present(gtkWindow());
    } else if (!showSource_) {
        showSource_ = g_idle_add_full(G_PRIORITY_HIGH, on_show_idle, this, nullptr);
    }
    // The registry lists windows from back to front.
    std::erase(registry_->windows, this);
    registry_->windows.push_back(this);
    registry_->notifyChanged();
}

void WindowGtk::present() {
    if (!showSource_) gtk_window_present(gtkWindow());
}

gboolean WindowGtk::on_show_idle(gpointer self) {
    auto* window = static_cast<WindowGtk*>(self);
    window->showSource_ = 0;
    window->showNow();
    return G_SOURCE_REMOVE;
}

void WindowGtk::showNow() {
    GtkWindow* window = gtkWindow();
    if (defaultSizePending_) {
        // Measured on the window's own bar, whose Korean labels decide its height.
        int menuBarHeight = 0;
        if (gtk_widget_get_visible(menuBar_)) gtk_widget_get_preferred_height(menuBar_, nullptr, &menuBarHeight);
        gtk_window_set_default_size(window, points(contentSize_.width), points(contentSize_.height) + menuBarHeight);
        defaultSizePending_ = false;
    }
    if (centerPending_) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else if (lastFrame_ && !compositorPlacesWindows(window_.get())) {
        gtk_window_move(window, lastFrame_->x, lastFrame_->y);
    }
    gtk_widget_show(window_.get());
    if (centerPending_) {
        gtk_window_set_position(window, GTK_WIN_POS_NONE);
        centerPending_ = false;
    }
    gtk_window_present(window);
}

void WindowGtk::hideAndRemember() {
    if (showSource_) {
        g_source_remove(std::exchange(showSource_, 0));
        registry_->notifyChanged();
        return;
    }
    if (!gtk_widget_get_visible(window_.get())) return;
    flushFrame();
    gtk_widget_hide(window_.get());
    registry_->notifyChanged();
}

void WindowGtk::close() {
    const Liveness::Witness alive = liveness_.witness();
    if (delegate_) delegate_->windowWillClose(*this);
    // The delegate may have let go of this window; its destructor hid it then.
    if (!alive.alive()) return;
    hideAndRemember();
}

bool WindowGtk::isVisible() const { return showSource_ != 0 || gtk_widget_get_visible(window_.get()); }

bool WindowGtk::isActive() const { return gtk_window_is_active(gtkWindow()); }

Rect WindowGtk::contentRect() const {
    int x = 0;
    int y = 0;
    if (lastFrame_) {
        x = lastFrame_->x;
        y = lastFrame_->y;
    }
    if (gtk_widget_get_realized(content_)) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(content_, &allocation);
        return Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(allocation.width),
                    static_cast<double>(allocation.height)};
    }
    return Rect{static_cast<double>(x), static_cast<double>(y), contentSize_.width, contentSize_.height};
}

void WindowGtk::performClose() {
    if (styleMask_ & WindowStyle::Closable) userClose();
}

void WindowGtk::userClose() {
    // The delegate may keep the window open, and close it later itself.
    const Liveness::Witness alive = liveness_.witness();
    if (delegate_ && !delegate_->windowShouldClose(*this)) return;
    if (alive.alive()) close();
}

void WindowGtk::performMiniaturize() {
    if (styleMask_ & WindowStyle::Miniaturizable) miniaturize();
}

void WindowGtk::toggleFullScreen() {
    if (!(styleMask_ & WindowStyle::Resizable)) return;
    if (fullscreen_) {
        gtk_window_unfullscreen(gtkWindow());
    } else {
        gtk_window_fullscreen(gtkWindow());
    }
}

void WindowGtk::miniaturize() { gtk_window_iconify(gtkWindow()); }

void WindowGtk::showFindBar() {
    if (!webContent_ || !webContentLiveness_.alive()) return;
    if (!findBar_) {
        findBar_ = std::make_unique<FindBarGtk>();
        GtkBox* layout = GTK_BOX(layout_);
        gtk_box_pack_start(layout, findBar_->widget(), FALSE, FALSE, 0);
        gtk_box_reorder_child(layout, findBar_->widget(), 2);
    }
    findBar_->show(webContent_->widget());
}

void WindowGtk::setOriginBar(const std::optional<OriginBarContent>& content) { originBar_.setContent(content); }

void WindowGtk::showNote(const std::string& text, double seconds) {
    if (pageOverlays_) pageOverlays_->showNote(text, seconds);
}

// --- frame autosave ---------------------------------------------------------

void WindowGtk::setFrameAutosaveName(const std::string& name) {
    cancelFrameSave();
    autosaveName_ = name;
}

bool WindowGtk::setFrameUsingName(const std::string& name) {
    auto saved = loadSavedFrame(name);
    if (!saved) return false;
    // The size alone where the compositor places windows; the saved place stays for X11.
    const bool placed = compositorPlacesWindows(window_.get());
    const SavedFrame frame = placed ? *saved : fitToScreen(*saved);
    GtkWindow* window = gtkWindow();
    centerPending_ = false;
    if (!placed) {
        gtk_window_set_position(window, GTK_WIN_POS_NONE);
        gtk_window_move(window, frame.x, frame.y);
    }
    gtk_window_set_default_size(window, frame.width, frame.height);
    defaultSizePending_ = false;
    if (gtk_widget_get_realized(window_.get())) gtk_window_resize(window, frame.width, frame.height);
    lastFrame_ = frame;
    return true;
}

void WindowGtk::frameChanged() {
    // Only a shown window has a frame worth keeping: while hidden GTK reports
    // where it would put the window, not where it was.
    if (!gtk_widget_get_mapped(window_.get())) return;
    SavedFrame frame;
    if (!compositorPlacesWindows(window_.get())) {
        gtk_window_get_position(gtkWindow(), &frame.x, &frame.y);
    } else if (lastFrame_) {
        frame.x = lastFrame_->x;
        frame.y = lastFrame_->y;
    }
    gtk_window_get_size(gtkWindow(), &frame.width, &frame.height);
    lastFrame_ = frame;
    if (autosaveName_.empty() || fullscreen_ || maximized_) return;
    cancelFrameSave();
    saveSource_ = g_timeout_add(kFrameSaveDelayMs, on_save_frame_timeout, this);
}

gboolean WindowGtk::on_save_frame_timeout(gpointer self) {
    auto* window = static_cast<WindowGtk*>(self);
    window->saveSource_ = 0;
    if (window->lastFrame_) storeSavedFrame(window->autosaveName_, *window->lastFrame_);
    return G_SOURCE_REMOVE;
}

void WindowGtk::cancelFrameSave() {
    if (saveSource_) g_source_remove(std::exchange(saveSource_, 0));
}

void WindowGtk::flushFrame() {
    if (!saveSource_) return;
    cancelFrameSave();
    if (lastFrame_) storeSavedFrame(autosaveName_, *lastFrame_);
}

// --- signals ----------------------------------------------------------------

gboolean WindowGtk::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    return static_cast<WindowGtk*>(self)->deleteRequested();
}

namespace {

// The desktop's key for the menu bar (F10 unless set otherwise): the menu bar
// takes it from the window's key handler, so it must not be held back here.
bool opensMenuBar(GtkWidget* widget, const GdkEventKey* event) {
    g_autofree gchar* accelerator = nullptr;
    g_object_get(gtk_widget_get_settings(widget), "gtk-menu-bar-accel", &accelerator, nullptr);
    guint key = 0;
    GdkModifierType mods{};
    if (accelerator) gtk_accelerator_parse(accelerator, &key, &mods);
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    return key != 0 && gdk_keyval_to_lower(event->keyval) == gdk_keyval_to_lower(key) && modifiers == mods;
}

}  // namespace

// GTK offers a key to the menu's accelerators before the focused widget. A
// page gets it first instead, as it would where the app was designed: the web
// view takes every key, and the engine hands the ones the page left alone
// back to this window, which then tries the menu. The menu bar's key stays
// with the app, and so do Alt+Left and Alt+Right, which the engine would
// spend on scrolling, and every key while a page waits on a dialog: its web
// process would hand nothing back until the dialog is answered. Quit, close
// and full screen the page sees, but cannot keep.
gboolean WindowGtk::on_key_press_event(GtkWidget* widget, GdkEventKey* event, gpointer self) {
    auto* window = static_cast<WindowGtk*>(self);
    GtkWindow* gtkWindow = GTK_WINDOW(widget);
    if (!window->webContent_ || !window->webContentLiveness_.alive()) return FALSE;
    if (WebViewGtk::anyPageWaitsOnDialog()) return FALSE;
    if (gtk_window_get_focus(gtkWindow) != GTK_WIDGET(window->webContent_->widget())) return FALSE;
    if (window->isReservedKey(event)) return window->reservedKeyPressed(event);
    if (extraKeyBeforePage(event) || opensMenuBar(widget, event)) return FALSE;
    if (gtk_window_propagate_key_event(gtkWindow, event)) return TRUE;
    // Only a key the page left alone comes back declined. Handled either way:
    // the window's own handler would offer it to the view again, which would
    // send it to the page again, and round it would go.
    gtk_window_activate_key(gtkWindow, event);
    return TRUE;
}

bool WindowGtk::isReservedKey(const GdkEventKey* event) const {
    const guint key = gdk_keyval_to_lower(event->keyval);
    const auto modifiers = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    for (const auto& [reservedKey, reservedModifiers] : registry_->reservedKeys) {
        if (key == gdk_keyval_to_lower(reservedKey) && modifiers == reservedModifiers) return true;
    }
    return false;
}

// The page sees the key, and the app acts on it whatever the page does. A key
// the page leaves comes back from the engine as the same event; it has been
// acted on already, but the view must still see it go by: it lets through the
// event it handed back, and would otherwise keep the next key from the page.
bool WindowGtk::reservedKeyPressed(GdkEventKey* event) {
    const KeyStamp stamp{event->time, event->keyval, event->hardware_keycode};
    if (actedKey_ == stamp) {
        actedKey_.reset();
        gtk_window_propagate_key_event(gtkWindow(), event);
        return true;
    }
    actedKey_ = stamp;
    GtkWindow* window = gtkWindow();
    gtk_window_propagate_key_event(window, event);
    gtk_window_activate_key(window, event);
    return true;
}

gboolean WindowGtk::on_configure_event(GtkWidget*, GdkEventConfigure*, gpointer self) {
    static_cast<WindowGtk*>(self)->frameChanged();
    return FALSE;
}

gboolean WindowGtk::on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* window = static_cast<WindowGtk*>(self);
    const bool fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    window->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if (fullscreen != window->fullscreen_) {
        window->fullscreen_ = fullscreen;
        window->fullScreenChanged();
    }
    return FALSE;
}

// In full screen the page has the whole screen; only a hint says how to leave.
void WindowGtk::fullScreenChanged() {
    if (!pageOverlays_) return;
    gtk_widget_set_visible(menuBar_, !fullscreen_);
    originBar_.setFullScreen(fullscreen_);
    pageOverlays_->windowFullScreenChanged(fullscreen_);
}

bool WindowGtk::deleteRequested() {
    // Windows are hidden, never destroyed, by their close button; a window
    // without one (the progress window) cannot be closed by the user at all.
    if (!(styleMask_ & WindowStyle::Closable)) return true;
    // Its page, waiting on its print dialog, could not answer whether it may go.
    cancelPrintDialog(GTK_WINDOW(window_.get()));
    userClose();
    return true;
}

}  // namespace qb::gtk
