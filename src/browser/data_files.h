#pragma once

// Where the app keeps what it remembers for the user across runs.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

// $XDG_DATA_HOME/quillbay/<name> ($HOME/.local/share when unset or
// relative); nothing without a usable home.
std::optional<std::string> dataFilePath(const std::map<std::string, std::string>& environment, std::string_view name);

}  // namespace qb
