/*
 * Keeps window frames in one key file in the user's state directory, with a group of four integers
 * for each window name. Storing reads the file first and writes it back whole, so the other
 * windows' groups survive. Loading yields a frame only when all four values can be read.
 */
#include "platform/gtk/frame_store.h"

#include <glib.h>

namespace qb::gtk {

namespace {

constexpr const char* kKeys[] = {"x", "y", "width", "height"};

std::string storePath() {
    gchar* path = g_build_filename(g_get_user_state_dir(), "quillbay", "windows.ini", nullptr);
    std::string result = path;
    g_free(path);
    return result;
}

}  // namespace

std::optional<SavedFrame> loadSavedFrame(const std::string& name) {
    if (name.empty()) return std::nullopt;
    GKeyFile* file = g_key_file_new();
    std::optional<SavedFrame> result;
    if (g_key_file_load_from_file(file, storePath().c_str(), G_KEY_FILE_NONE, nullptr)) {
        int values[4] = {};
        bool complete = true;
        for (int i = 0; i < 4 && complete; ++i) {
            GError* error = nullptr;
            values[i] = g_key_file_get_integer(file, name.c_str(), kKeys[i], &error);
            // The error tells a missing or malformed value from a stored 0, which is a valid
            // position.
            if (error) {
                complete = false;
                g_error_free(error);
            }
        }
        // Only the size must be positive: -5, 0, 800, 600 loads, a width of 0 does not.
        if (complete && values[2] > 0 && values[3] > 0) result = SavedFrame{values[0], values[1], values[2], values[3]};
    }
    g_key_file_free(file);
    return result;
}

void storeSavedFrame(const std::string& name, const SavedFrame& frame) {
    if (name.empty()) return;
    const std::string path = storePath();
    gchar* directory = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(directory, 0700);
    g_free(directory);

    GKeyFile* file = g_key_file_new();
    // On the first save there is no file to load, and the key file simply starts empty.
    g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    const int values[4] = {frame.x, frame.y, frame.width, frame.height};
    for (int i = 0; i < 4; ++i) g_key_file_set_integer(file, name.c_str(), kKeys[i], values[i]);
    // Written to a temporary file and renamed over the old one.
    g_key_file_save_to_file(file, path.c_str(), nullptr);
    g_key_file_free(file);
}

}  // namespace qb::gtk
