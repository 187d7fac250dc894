#pragma once

// A top-level window: the application's menu bar on top, its actions and
// keys bound to the window, and under the bar a content area that holds one
// web view, or the progress layout without the bar. Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtk/download_bars.h"
#include "gtk/find_bar_gtk.h"
#include "gtk/frame_store.h"
#include "gtk/gobject_ptr.h"
#include "gtk/liveness.h"
#include "gtk/origin_bar_gtk.h"
#include "gtk/page_overlays_gtk.h"
#include "platform/toolkit.h"

namespace qb::gtk {

class WindowGtk;
class WebViewGtk;

// The application's live windows. Shared, so that windows still alive when
// the application object has gone (the updater's, at exit) find it safely.
struct WindowRegistry {
    // Oldest first; a window brought to the front moves to the end.
    std::vector<WindowGtk*> windows;
    // Sent when a window appears, goes, is shown, hidden or retitled.
    std::function<void()> changed;
    std::uint32_t nextIdentifier = 1;
    // The menu's keys a page sees but cannot keep (app/extra_input), as GTK
    // names their key and modifiers.
    std::vector<std::pair<guint, GdkModifierType>> reservedKeys;

    void notifyChanged() const {
        if (changed) changed();
    }
};

class WindowGtk final : public Window {
public:
    // `actions` serve the menu under the "app" prefix. The content area gets
    // the requested size under the menu bar.
    WindowGtk(GMenuModel* menuBar, GActionGroup* actions, GtkAccelGroup* accelerators,
              std::shared_ptr<WindowRegistry> registry, Rect contentRect, unsigned styleMask);
    ~WindowGtk() override;
    WindowGtk(const WindowGtk&) = delete;
    WindowGtk& operator=(const WindowGtk&) = delete;

    void setTitle(const std::string& title) override;
    std::string title() const override { return title_; }
    void setMinSize(Size size) override;
    void setContentView(WebView& webView) override;
    WebView* contentWebView() const override;
    void setProgressContent(const std::string& text, Rect labelFrame, Rect barFrame) override;
    void setDelegate(WindowDelegate* delegate) override { delegate_ = delegate; }
    // Windows are never released by closing; their owner destroys them.
    void setReleasedWhenClosed(bool released) override { releasedWhenClosed_ = released; }

    void center() override;
    // A hidden window comes on screen when the main loop next turns, as it
    // does where the app was designed: work queued in the same turn (the first
    // page's request) goes out before the window is realised and sized.
    void makeKeyAndOrderFront() override;
    // Raises a shown window; one that is about to show is raised by showing.
    void present();
    void close() override;
    bool isVisible() const override;
    // Origin: the window's top-left corner on the screen, as GTK counts;
    // size: the content area's.
    Rect contentRect() const override;

    void setFrameAutosaveName(const std::string& name) override;
    bool setFrameUsingName(const std::string& name) override;

    // Made on first use, under the menu bar.
    void showFindBar() override;
    DownloadBarView* downloadBar() override { return downloadBar_.get(); }
    // Under the menu bar, above the find bar.
    void setOriginBar(const std::optional<OriginBarContent>& content) override;
    void showNote(const std::string& text, double seconds) override;

    GtkWindow* gtkWindow() const { return GTK_WINDOW(window_.get()); }
    std::uint32_t identifier() const { return identifier_; }
    bool isActive() const;
    // The window menu's and the view menu's actions; each does nothing when
    // the window's style rules it out (the progress window has none of them).
    void performClose();
    void performMiniaturize();
    void toggleFullScreen();
    // Minimises whatever the style; the application's hide uses it.
    void miniaturize();
    // Writes a pending frame change at once.
    void flushFrame();

private:
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer);
    static gboolean on_key_press_event(GtkWidget*, GdkEventKey*, gpointer);
    static gboolean on_configure_event(GtkWidget*, GdkEventConfigure*, gpointer);
    static gboolean on_window_state_event(GtkWidget*, GdkEventWindowState*, gpointer);
    static gboolean on_save_frame_timeout(gpointer);
    static gboolean on_pulse_timeout(gpointer);
    static gboolean on_show_idle(gpointer);
    static gboolean on_page_enter_fullscreen(GtkWidget*, gpointer);
    static gboolean on_page_leave_fullscreen(GtkWidget*, gpointer);

    bool deleteRequested();
    bool isReservedKey(const GdkEventKey* event) const;
    bool reservedKeyPressed(GdkEventKey* event);
    void userClose();
    void frameChanged();
    void fullScreenChanged();
    void clearContent();
    void stopPulse();
    void cancelFrameSave();
    void hideAndRemember();
    void showNow();
    void pageFullScreenChanged(bool entered);

    std::shared_ptr<WindowRegistry> registry_;
    std::uint32_t identifier_;
    GObjectPtr<GtkWidget> window_;
    GtkWidget* menuBar_ = nullptr;  // owned by the window
    GtkWidget* content_ = nullptr;  // owned by the window
    GtkWidget* layout_ = nullptr;   // owned by the window: menu bar, download rows, page
    unsigned styleMask_;
    Size contentSize_;
    std::string title_;
    WindowDelegate* delegate_ = nullptr;
    bool releasedWhenClosed_ = false;
    Liveness liveness_;

    // The reserved key last acted on, by its time, key and key code: the
    // engine hands the same event back when the page leaves it.
    struct KeyStamp {
        guint32 time = 0;
        guint keyval = 0;
        guint16 keycode = 0;
        bool operator==(const KeyStamp&) const = default;
    };
    std::optional<KeyStamp> actedKey_;

    WebViewGtk* webContent_ = nullptr;
    Liveness::Witness webContentLiveness_;
    // Holds the web view in the content area.
    std::unique_ptr<PageOverlaysGtk> pageOverlays_;
    guint pulseSource_ = 0;

    guint showSource_ = 0;
    bool defaultSizePending_ = true;  // until a saved frame or the first show sets it
    bool centerPending_ = false;
    std::optional<SavedFrame> lastFrame_;  // while shown, for re-showing at the same place
    std::string autosaveName_;
    guint saveSource_ = 0;
    bool fullscreen_ = false;
    bool maximized_ = false;
    // The menu bar and the bars around the page, hidden while the page shows an element in fullscreen.
    std::vector<GObjectPtr<GtkWidget>> hiddenForPage_;

    // Last: they let go of their widgets before the window does.
    OriginBarGtk originBar_;
    std::unique_ptr<FindBarGtk> findBar_;
    std::unique_ptr<DownloadBarGtk> downloadBar_;
};

}  // namespace qb::gtk
