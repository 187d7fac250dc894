/*
 * Builds a path under the user's data folder from the given environment map alone: an absolute
 * XDG_DATA_HOME wins, an absolute HOME is the fallback, and no folder is created.
 */
#include "browser/data_files.h"

namespace qb {

std::optional<std::string> dataFilePath(const std::map<std::string, std::string>& environment, std::string_view name) {
    std::string data;
    if (auto it = environment.find("XDG_DATA_HOME"); it != environment.end() && it->second.starts_with('/')) {
        data = it->second;
    } else if (auto home = environment.find("HOME"); home != environment.end() && home->second.starts_with('/')) {
        data = home->second + "/.local/share";
    } else {
        return std::nullopt;
    }
    return data + "/quillbay/" + std::string(name);
}

}  // namespace qb
