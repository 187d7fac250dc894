#pragma once

// The scripts that swap the bundle once this process has ended.

#include <string>
#include <string_view>

#include "update/installer_script_texts.h"

namespace qb {

// The macOS installer (bash; hdiutil, ditto, open), exactly 657 bytes:
// installer_mac.sh. $1 the application's PID, $2 the disk image, $3 the bundle
// to replace.
//
// The Linux installer (bash; tar, cp and the bundle's libexec/quillbay-swap):
// installer_linux.sh, the same steps, and what a bundle folder on a shared disk
// needs besides. $4 and $5 are the identifier and version the new bundle must
// carry. The image is unpacked without owners and checked before anything
// installed is touched (no absolute or parent paths, no devices, no links out
// of the bundle, a real bundle folder with Info.plist and an executable, the
// expected identity); the copy is then exchanged with the bundle in one step
// (RENAME_EXCHANGE), so that the bundle's path holds a whole bundle at every
// instant, whenever the script is killed. The swap cannot be cut off by a
// hang-up or Ctrl+C; a bundle left aside by a file system that cannot exchange
// is put back by the next run. The relaunched app learns of a failure from
// QB_UPDATE_FAILED (and the version it was for).
// Both texts come from the build (CMakeLists.txt embeds the files), as
// kMacInstallerScript and kLinuxInstallerScript.

// "qb-update-<uuid>.sh"
std::string installerScriptName(std::string_view uuid);

}  // namespace qb
