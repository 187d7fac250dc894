/*
 * Checks how the update route follows from where the program sits and what its folder allows. The
 * sites are plain values, so none of these folders has to exist.
 */
#include <gtest/gtest.h>

#include "update/install_route.h"

namespace qb {
namespace {

TEST(InstallRoute, ByWhatTheProgramsFolderIs) {
    struct Case {
        const char* name;
        // In order: the bundle folder, the program's path, whether Info.plist is there, whether a
        // package mark is there, and whether the user can change the folder.
        InstallSite site;
        InstallRoute route;
    };
    // Automatic needs everything at once: a name before .app, an Info.plist, a folder the user can
    // change and the program directly inside. A package mark is decided first. The program's
    // folder must match as a whole: /home/u/Q.app2/quillbay begins with /home/u/Q.app but isn't in
    // it.
    const Case cases[] = {
        {"archive install the user owns",
         {"/home/u/Apps/Quillbay.app", "/home/u/Apps/Quillbay.app/quillbay", true, false, true},
         InstallRoute::automatic},
        {"build tree",
         {"/src/build/Quillbay.app", "/src/build/Quillbay.app/quillbay", true, false, true},
         InstallRoute::automatic},
        {"trailing slash on the bundle",
         {"/opt/Q.app/", "/opt/Q.app/quillbay", true, false, true},
         InstallRoute::automatic},
        {"folder the user cannot change",
         {"/opt/Quillbay.app", "/opt/Quillbay.app/quillbay", true, false, false},
         InstallRoute::manual},
        {"package mark wins over everything",
         {"/opt/quillbay/Quillbay.app", "/opt/quillbay/Quillbay.app/quillbay", true, true, true},
         InstallRoute::package},
        {"run from /usr/bin", {"/usr/bin", "/usr/bin/quillbay", false, false, true}, InstallRoute::manual},
        {"folder not named .app",
         {"/home/u/quillbay", "/home/u/quillbay/quillbay", true, false, true},
         InstallRoute::manual},
        {"named only .app", {"/home/u/.app", "/home/u/.app/quillbay", true, false, true}, InstallRoute::manual},
        {"no Info.plist", {"/home/u/Q.app", "/home/u/Q.app/quillbay", false, false, true}, InstallRoute::manual},
        {"program deeper inside",
         {"/home/u/Q.app", "/home/u/Q.app/bin/quillbay", true, false, true},
         InstallRoute::manual},
        {"program elsewhere", {"/home/u/Q.app", "/usr/bin/quillbay", true, false, true}, InstallRoute::manual},
        {"look-alike prefix", {"/home/u/Q.app", "/home/u/Q.app2/quillbay", true, false, true}, InstallRoute::manual},
        {"nothing known", {"", "", false, false, false}, InstallRoute::manual},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decideInstallRoute(c.site), c.route) << c.name;
    }
}

}  // namespace
}  // namespace qb
