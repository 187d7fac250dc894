#pragma once

// The window listing this session's downloads: each with its name, its state
// and, once saved, 열기 and 폴더 열기. Closing it hides it. Main thread only.

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "gtk/gobject_ptr.h"
#include "platform/download.h"

namespace qb::gtk {

class DownloadListGtk {
public:
    DownloadListGtk();
    ~DownloadListGtk();
    DownloadListGtk(const DownloadListGtk&) = delete;
    DownloadListGtk& operator=(const DownloadListGtk&) = delete;

    // Fills the list; shows the window and brings it forward when `present`.
    void show(const std::vector<DownloadListItem>& items, std::function<void(std::size_t, DownloadButton)> chosen,
              bool present);
    bool visible() const { return gtk_widget_get_visible(window_.get()); }

private:
    static void on_button_clicked(GtkButton* button, gpointer self);
    void fill(const std::vector<DownloadListItem>& items);

    GObjectPtr<GtkWidget> window_;
    GtkWidget* list_ = nullptr;  // owned by the window
    std::function<void(std::size_t, DownloadButton)> chosen_;
};

}  // namespace qb::gtk
