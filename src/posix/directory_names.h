#pragma once

#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

namespace qb::posix {

// The names in a folder, without "." and ".."; none when it cannot be read.
inline std::vector<std::string> directoryNames(const std::string& folder) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

}  // namespace qb::posix
