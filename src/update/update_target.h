#pragma once

#include <string_view>

#include "update/installer_script.h"

namespace qb {

// What one platform's build fetches and installs: everything of the update
// flow that differs between the macOS app and this one, in one place.
// How the manual route hands the verified image to the user.
enum class ManualHandOff {
    openImage,        // the image itself opens (a disk image mounts and shows the app)
    openImageFolder,  // the folder holding the image opens (an archive is unpacked by hand)
};

struct UpdateTarget {
    std::string_view assetKey;           // the feed member holding this build's asset
    std::string_view imageExtension;     // of the downloaded image's file name
    std::string_view userAgentPlatform;  // the last word of the feed request's User-Agent
    std::string_view installerScript;    // the script that swaps the bundle
    ManualHandOff manualHandOff;
};

inline constexpr UpdateTarget kMacUpdateTarget{"mac", ".dmg", "mac", kMacInstallerScript, ManualHandOff::openImage};
inline constexpr UpdateTarget kLinuxUpdateTarget{"linux", ".tar.gz", "linux", kLinuxInstallerScript,
                                                 ManualHandOff::openImageFolder};

// The target of the platform this program was built for.
const UpdateTarget& buildUpdateTarget();

}  // namespace qb
