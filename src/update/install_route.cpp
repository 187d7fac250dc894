/*
 * Chooses the install route purely from the facts in an InstallSite, touching no files itself: a
 * package mark wins over everything, and the automatic route needs both a proper bundle and a
 * replaceable folder.
 */
#include "update/install_route.h"

namespace qb {

bool isReplaceableBundle(const InstallSite& site) {
    std::string_view bundle = site.bundlePath;
    while (bundle.size() > 1 && bundle.back() == '/') bundle.remove_suffix(1);
    const std::size_t slash = bundle.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? bundle : bundle.substr(slash + 1);
    // The size test refuses a folder named just ".app", with nothing before the suffix.
    if (name.size() <= 4 || !name.ends_with(".app")) return false;
    const std::string_view executable = site.executablePath;
    const std::size_t executableSlash = executable.rfind('/');
    // A program at /a/Q.app/bin/q fails here, since its folder is /a/Q.app/bin and not the bundle.
    if (executableSlash == std::string_view::npos || executable.substr(0, executableSlash) != bundle) return false;
    return site.hasInfoPlist;
}

InstallRoute decideInstallRoute(const InstallSite& site) {
    if (site.packageMark) return InstallRoute::package;
    if (!isReplaceableBundle(site) || !site.folderReplaceable) return InstallRoute::manual;
    return InstallRoute::automatic;
}

}  // namespace qb
