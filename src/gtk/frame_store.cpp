/*
 * Keeps window frames in a key file in the user's state directory, each name a group of four
 * integers. Loading accepts a complete frame or nothing, and saving rewrites the whole file around
 * the one changed group.
 */
#include "gtk/frame_store.h"

#include <glib.h>

namespace qb::gtk {

namespace {

// The order matches the values arrays below: indexes 2 and 3 are width and height.
constexpr const char* kKeys[] = {"x", "y", "width", "height"};

std::string storePath() {
    g_autofree gchar* path = g_build_filename(g_get_user_state_dir(), "quillbay", "windows.ini", nullptr);
    return path;
}

}  // namespace

std::optional<SavedFrame> loadSavedFrame(const std::string& name) {
    if (name.empty()) return std::nullopt;
    g_autoptr(GKeyFile) file = g_key_file_new();
    if (!g_key_file_load_from_file(file, storePath().c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        g_autoptr(GError) error = nullptr;
        values[i] = g_key_file_get_integer(file, name.c_str(), kKeys[i], &error);
        // One missing or non-integer key rejects the whole frame.
        if (error) return std::nullopt;
    }
    // Only the size must be positive; x and y may be negative.
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return SavedFrame{values[0], values[1], values[2], values[3]};
}

void storeSavedFrame(const std::string& name, const SavedFrame& frame) {
    if (name.empty()) return;
    const std::string path = storePath();
    g_autofree gchar* directory = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(directory, 0700);

    g_autoptr(GKeyFile) file = g_key_file_new();
    // Read first so that the other groups survive the rewrite. A failure is ignored, as on the
    // first save, when no file exists yet.
    g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    const int values[4] = {frame.x, frame.y, frame.width, frame.height};
    for (int i = 0; i < 4; ++i) g_key_file_set_integer(file, name.c_str(), kKeys[i], values[i]);
    // Written to a temporary file and renamed over the old one.
    g_key_file_save_to_file(file, path.c_str(), nullptr);
}

}  // namespace qb::gtk
