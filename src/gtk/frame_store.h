#pragma once

// Saved window frames, one group per autosave name, in
// $XDG_STATE_HOME/quillbay/windows.ini. Coordinates are GTK's: the window's
// top-left corner and its size, as gtk_window_get_position/get_size give them.

#include <optional>
#include <string>

namespace qb::gtk {

struct SavedFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Nothing when no usable frame was saved under the name.
std::optional<SavedFrame> loadSavedFrame(const std::string& name);
// Replaces the frame saved under the name; other names are kept.
void storeSavedFrame(const std::string& name, const SavedFrame& frame);

}  // namespace qb::gtk
