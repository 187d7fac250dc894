#pragma once

// The slim bar under a window's menu bar that names the shown page's origin:
// a lock and the host for https, the host and a warning for http. Hidden
// when there is nothing to say, and in full screen. Main thread only.

#include <gtk/gtk.h>

#include <optional>

#include "gtk/gobject_ptr.h"
#include "platform/toolkit.h"

namespace qb::gtk {

class OriginBarGtk {
public:
    // Hidden; the caller packs widget() into its layout.
    OriginBarGtk();
    OriginBarGtk(const OriginBarGtk&) = delete;
    OriginBarGtk& operator=(const OriginBarGtk&) = delete;

    GtkWidget* widget() const { return bar_.get(); }
    void setContent(const std::optional<OriginBarContent>& content);
    void setFullScreen(bool fullScreen);

private:
    void updateVisibility();

    GObjectPtr<GtkWidget> bar_;
    GObjectPtr<GtkWidget> lock_;
    GObjectPtr<GtkWidget> host_;
    GObjectPtr<GtkWidget> warning_;
    bool hasContent_ = false;
    bool fullScreen_ = false;
};

}  // namespace qb::gtk
