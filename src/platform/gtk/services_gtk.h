#pragma once

// The main queue on the GLib main context, the desktop's URL handlers through
// GIO, and the clipboard.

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
};

// The CLIPBOARD selection, which is what the desktop pastes with Ctrl+V.
class PasteboardGtk final : public Pasteboard {
public:
    void clearContents() override;
    void setString(const std::string& text) override;
};

}  // namespace qb::gtk
