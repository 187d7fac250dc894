#pragma once

// Registers a bundle unpacked from the release archive with the user's desktop: its
// launcher entry and icons under the user's data directory (see app/desktop_registration.h
// for what is written and when).

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop_registration.h"

namespace qb::posix {

// What the bundle's files and its surroundings say: the mark, a build tree around it, its
// executable's name, its own desktop entry and its icons.
DesktopRegistrationFacts readRegistrationFacts(const std::string& bundlePath, const std::string& applicationId,
                                               std::map<std::string, std::string> environment);

struct RegistrationResult {
    std::vector<std::string> written;  // files replaced or created, in the plan's order
    std::vector<std::string> removed;  // a stale entry of a release that is gone
    bool failed = false;               // a file could not be read or written; the others were still tried
};

// Writes each planned file whose contents differ from the wanted ones, in full under a
// unique name and renamed into place; folders that are missing are made (mode 0700). Removes
// the plan's stale entry when it still is one.
RegistrationResult applyDesktopRegistration(const DesktopRegistrationPlan& plan);

// Reads the facts, plans and applies; when icons changed and the user's icon folder has a
// cache, refreshes it with gtk-update-icon-cache if that is installed.
RegistrationResult registerWithDesktop(const std::string& bundlePath, const std::string& applicationId,
                                       std::map<std::string, std::string> environment);

// Runs registerWithDesktop on a thread of its own, so that the first page never waits for
// it; destroying the registrar waits for that thread.
class DesktopRegistrar {
public:
    DesktopRegistrar() = default;
    ~DesktopRegistrar();
    DesktopRegistrar(const DesktopRegistrar&) = delete;
    DesktopRegistrar& operator=(const DesktopRegistrar&) = delete;

    // At most once; later calls do nothing.
    void start(std::string bundlePath, std::string applicationId, std::map<std::string, std::string> environment);

private:
    std::thread thread_;
};

}  // namespace qb::posix
