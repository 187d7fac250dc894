#pragma once

// The main queue on the GLib main context, the desktop's URL handlers through
// GIO, and the clipboard.

#include <glib.h>

#include "platform/services.h"

namespace qb::gtk {

class MainQueueGtk final : public MainQueue {
public:
    // Always later, never inside the call, from whatever thread.
    void async(std::function<void()> work) override;
    // Millisecond precision.
    void asyncAfter(double seconds, std::function<void()> work) override;
    // The timer's source is removed when the returned object is destroyed,
    // also from inside its own work.
    std::unique_ptr<Timer> scheduledRepeatingTimer(double interval, std::function<void()> work) override;
};

class WorkspaceGtk final : public Workspace {
public:
    // GIO expands the handler's command line itself and spawns it directly.
    bool openURL(const Url& url) override;
    // The file manager's ShowItems over the session bus; where none answers,
    // the folder in its default program.
    void showInFolder(const std::string& path, std::function<void(bool)> done) override;
    std::optional<std::string> desktopDownloadFolder() const override;
};

// The CLIPBOARD selection, which is what the desktop pastes with Ctrl+V.
class PasteboardGtk final : public Pasteboard {
public:
    PasteboardGtk() = default;
    PasteboardGtk(const PasteboardGtk&) = delete;
    PasteboardGtk& operator=(const PasteboardGtk&) = delete;
    ~PasteboardGtk() override;

    // Takes the clipboard with empty text at the end of this main-loop turn,
    // unless a string is set before then.
    void clearContents() override;
    void setString(const std::string& text) override;

private:
    static gboolean on_clear_idle(gpointer self);
    unsigned clearSource_ = 0;
};

}  // namespace qb::gtk
