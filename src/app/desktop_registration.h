#pragma once

// The launcher entry and icons of a bundle that a user unpacked from the release archive:
// where they go under the user's data directory, what the entry says, and when none is
// written at all. Every input is passed in; nothing here touches a file.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

struct DesktopRegistrationFacts {
    std::string bundlePath;      // absolute, real path of the running bundle
    std::string executableName;  // CFBundleExecutable
    std::string applicationId;   // also the entry's and the icons' file name
    std::map<std::string, std::string> environment;
    bool bundleInBuildTree = false;          // a CMakeCache.txt beside the bundle
    bool installedByPackage = false;         // the bundle carries the package mark
    std::optional<std::string> bundleEntry;  // the bundle's own desktop entry, when readable
    // Icons the bundle holds, relative to its share/icons/hicolor, e.g. "48x48/apps/<id>.png".
    std::vector<std::string> bundleIcons;
    // The launcher entry under the app's name in the user's data directory, when readable,
    // and whether the program of that entry (when registration wrote it) exists.
    std::optional<std::string> userEntry;
    bool userEntryProgramExists = true;
};

enum class DesktopRegistrationOutcome {
    Register,
    InstalledByPackage,   // the package put its own entry in the system's data directory
    FromBuildTree,        // a developer's build stays out of the launcher
    NoBundleEntry,        // missing, or without a [Desktop Entry] group
    NoDataDirectory,      // neither an absolute XDG_DATA_HOME nor an absolute HOME
    UnrepresentablePath,  // the bundle's path cannot be written into a desktop entry
};

// One file of the registration: `text` when `source` is empty, else a copy of `source`.
struct RegistrationFile {
    std::string destination;
    std::string source;
    std::string text;
    bool operator==(const RegistrationFile&) const = default;
};

struct DesktopRegistrationPlan {
    DesktopRegistrationOutcome outcome = DesktopRegistrationOutcome::Register;
    std::vector<RegistrationFile> files;  // empty unless the outcome is Register; the entry comes last
    std::string iconThemeDirectory;       // the user's hicolor directory
    // A package install removes the user's entry that an unpacked release registered and whose
    // program is gone: in the launcher it would hide the package's own entry.
    std::optional<std::string> staleEntry;
    std::string applicationId;
};

DesktopRegistrationPlan planDesktopRegistration(const DesktopRegistrationFacts& facts);

// The user's data directory: XDG_DATA_HOME when it is absolute, else HOME/.local/share
// when HOME is absolute; never with a trailing slash.
std::optional<std::string> userDataDirectory(const std::map<std::string, std::string>& environment);

// The bundle's entry with Exec and TryExec naming the executable by its absolute path.
// Nothing when the entry has no [Desktop Entry] group, or when the path is not UTF-8, holds a
// control character, or both a '%' and a '=' (see the .cpp).
std::optional<std::string> registeredDesktopEntry(std::string_view bundleEntry, std::string_view executablePath);

// The path as one argument of an Exec key, with the quoting and escapes a desktop entry needs.
std::string execArgument(std::string_view path);

// The program a launcher entry written by registration runs (its TryExec, with the Exec that
// registration writes for it, and the app's icon); nothing for any other entry.
std::optional<std::string> registeredProgram(std::string_view entry, std::string_view applicationId);

// Whether a file must be written: it is missing or says something else.
inline bool needsWrite(const std::optional<std::string>& current, std::string_view wanted) {
    return !current || *current != wanted;
}

}  // namespace qb
