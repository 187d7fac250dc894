#pragma once

// How a verified image gets installed, from what was found about the
// running program's folder.

#include <string>
#include <string_view>

namespace qb {

enum class InstallRoute {
    automatic,  // the installer script swaps the bundle and relaunches it
    manual,     // the image is handed to the user, who replaces the app by hand
    package,    // a package manager owns the files: nothing is downloaded or touched
};

struct InstallSite {
    std::string bundlePath;      // the folder holding the running program
    std::string executablePath;  // the running program, resolved
    bool hasInfoPlist = false;
    bool packageMark = false;  // the bundle carries the package's mark (platform/bundle_layout.h)
    // The folder holding the bundle belongs to the user, is neither
    // world-writable nor sticky, and an entry could be made and removed there.
    bool folderReplaceable = false;
};

// Only a folder named *.app that holds Info.plist and the running program
// directly is a bundle the script may replace.
bool isReplaceableBundle(const InstallSite& site);

InstallRoute decideInstallRoute(const InstallSite& site);

}  // namespace qb
