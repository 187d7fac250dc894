#pragma once

// The slim rows a window shows about its downloads: one per running download
// above the page, with its progress, and the end messages over the bottom of
// the page, which never move it. Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "gtk/gobject_ptr.h"
#include "platform/download.h"

namespace qb::gtk {

class DownloadBarGtk final : public DownloadBarView {
public:
    // `rows`: a vertical box above the page; `messages`: a vertical box over
    // the bottom of the page. Both belong to the window.
    DownloadBarGtk(GtkWidget* rows, GtkWidget* messages);

    std::unique_ptr<DownloadRow> addRow(const std::string& text, std::function<void()> cancel) override;
    std::unique_ptr<DownloadMessageView> showMessage(const DownloadMessage& message,
                                                     std::function<void(DownloadButton)> chosen,
                                                     std::function<void()> closed) override;

private:
    GObjectPtr<GtkWidget> rows_;
    GObjectPtr<GtkWidget> messages_;
};

}  // namespace qb::gtk
