/*
 * Names the installer script and pins the macOS text's size at build time.
 */
#include "update/installer_script.h"

namespace qb {

static_assert(kMacInstallerScript.size() == 657);

std::string installerScriptName(std::string_view uuid) {
    std::string name = "qb-update-";
    name.append(uuid).append(".sh");
    return name;
}

}  // namespace qb
