/*
 * Registers an application bundle with the user's desktop by putting its desktop entry and icons
 * where the plan says, and by removing an entry whose program is gone. Control runs in one
 * direction: facts are read from the bundle and the user's data folder, planDesktopRegistration
 * turns them into a plan, and the plan is applied to disk. An existing icon cache is refreshed
 * last, because it has to see the icons just written. DesktopRegistrar runs this whole sequence on
 * a thread of its own and drops the result.
 */
#include "posix/desktop_registration.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/bundle_layout.h"
#include "posix/posix_services.h"
#include "posix/spawn_attributes.h"
#include "posix/unique_fd.h"

extern char** environ;

namespace qb::posix {

namespace {

// Larger files are never ours: they count as different and get replaced.
constexpr size_t kLargestRead = 8u << 20;

// An empty file gives an empty string, so callers can tell it from nothing, which stands for
// missing, unreadable, not regular or too large.
std::optional<std::string> readWholeFile(const std::string& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    struct stat info {};
    if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
        // Checked after each chunk rather than from the size fstat gave, so a file that grows
        // while being read is bounded too. Exactly 8 MiB still passes; one byte more does not.
        if (bytes.size() > kLargestRead) return std::nullopt;
    }
}

// lstat does not follow links, so a dangling link counts as existing here, unlike in
// programExists.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A link to nothing is no program either.
bool programExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Like mkdir -p; new folders are private to the user, as the base directory rules ask.
bool makeDirectories(const std::string& directory) {
    if (directory.empty()) return false;
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const auto slash = directory.rfind('/');
    // Parents come first: with just "/a" present, "/a/b/c" recurses to "/a/b", then to "/a", which
    // ends the recursion, and b and c are made on the way back. The test for slash > 0 keeps "/a"
    // from recursing into an empty string, which would fail.
    if (slash != std::string::npos && slash > 0 && !makeDirectories(directory.substr(0, slash))) return false;
    // EEXIST covers another process making the folder between the stat and this call.
    return ::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", "a" gives ".". A trailing slash
// counts as a separator, so "/a/b/" gives "/a/b".
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Paths are relative to the theme folder, such as "48x48/apps/name.png", in no particular order. A
// missing theme folder gives an empty list.
std::vector<std::string> iconsIn(const std::string& hicolor) {
    namespace fs = std::filesystem;
    std::vector<std::string> icons;
    std::error_code error;
    for (fs::directory_iterator size(hicolor, error), end; !error && size != end; size.increment(error)) {
        const fs::path apps = size->path() / "apps";
        // Kept apart from the outer error, so a size folder without "apps" is skipped instead of
        // ending the whole scan.
        std::error_code inner;
        for (fs::directory_iterator icon(apps, inner), last; !inner && icon != last; icon.increment(inner)) {
            if (icon->is_regular_file(inner)) {
                icons.push_back(size->path().filename().string() + "/apps/" + icon->path().filename().string());
            }
        }
    }
    return icons;
}

// Runs the tool found on PATH with the arguments (no shell) and waits for it; a missing
// tool is not an error.
void runIfInstalled(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    SpawnAttributes attributes;
    // A child inherits the signal mask of the thread that spawns it; the empty mask keeps signals
    // blocked here from staying blocked in the tool.
    sigset_t none;
    sigemptyset(&none);
    pid_t child = 0;
    if (!attributes.ok() || posix_spawnattr_setsigmask(attributes.get(), &none) != 0 ||
        posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK) != 0 ||
        posix_spawnp(&child, pointers[0], nullptr, attributes.get(), pointers.data(), environ) != 0) {
        return;
    }
    int status = 0;
    // Waiting reaps the child, so no zombie is left. The exit status is ignored.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

DesktopRegistrationFacts readRegistrationFacts(const std::string& bundlePath, const std::string& applicationId,
                                               std::map<std::string, std::string> environment) {
    DesktopRegistrationFacts facts;
    facts.bundlePath = bundlePath;
    facts.applicationId = applicationId;
    facts.environment = std::move(environment);
    facts.installedByPackage = exists(bundlePath + "/" + kPackageMarkPath);
    facts.bundleInBuildTree = isRegularFile(parentOf(bundlePath) + "/CMakeCache.txt");

    facts.executableName = "quillbay";
    const auto info = PlistBundle::readInfoDictionary(bundlePath + "/Info.plist");
    if (auto it = info.find("CFBundleExecutable"); it != info.end()) {
        if (const auto* name = std::get_if<std::string>(&it->second)) facts.executableName = *name;
    }
    facts.bundleEntry = readWholeFile(bundlePath + "/share/applications/" + applicationId + ".desktop");
    facts.bundleIcons = iconsIn(bundlePath + "/share/icons/hicolor");
    // Without a user data directory the two user entry facts keep their defaults.
    if (const auto data = userDataDirectory(facts.environment)) {
        facts.userEntry = readWholeFile(*data + "/applications/" + applicationId + ".desktop");
        if (const auto program = facts.userEntry ? registeredProgram(*facts.userEntry, applicationId) : std::nullopt) {
            facts.userEntryProgramExists = programExists(*program);
        }
    }
    return facts;
}

// One failed file does not stop the rest: it sets `failed` and the loop goes on, so a result can
// list written files and a failure together.
RegistrationResult applyDesktopRegistration(const DesktopRegistrationPlan& plan) {
    RegistrationResult result;
    if (plan.staleEntry) {
        // Read again: only an entry that still is a registration of a missing program goes.
        const auto entry = readWholeFile(*plan.staleEntry);
        const auto program = entry ? registeredProgram(*entry, plan.applicationId) : std::nullopt;
        if (program && !programExists(*program)) {
            if (::unlink(plan.staleEntry->c_str()) == 0) {
                result.removed.push_back(*plan.staleEntry);
            } else {
                result.failed = true;
            }
        }
    }
    PosixFileManager files;
    for (const RegistrationFile& file : plan.files) {
        // An empty source means the plan carries the content itself; otherwise the content is
        // copied from that path.
        std::optional<std::string> wanted = file.source.empty() ? std::optional(file.text) : readWholeFile(file.source);
        if (!wanted) {
            result.failed = true;
            continue;
        }
        if (!needsWrite(readWholeFile(file.destination), *wanted)) continue;
        if (makeDirectories(parentOf(file.destination)) && files.writeFileAtomically(file.destination, *wanted)) {
            result.written.push_back(file.destination);
        } else {
            result.failed = true;
        }
    }
    return result;
}

RegistrationResult registerWithDesktop(const std::string& bundlePath, const std::string& applicationId,
                                       std::map<std::string, std::string> environment) {
    const DesktopRegistrationPlan plan =
        planDesktopRegistration(readRegistrationFacts(bundlePath, applicationId, std::move(environment)));
    const RegistrationResult result = applyDesktopRegistration(plan);
    // Without a cache the toolkit reads the icon folders themselves; a cache that exists
    // would hide icons added after it was made.
    const std::string iconPrefix = plan.iconThemeDirectory + "/";
    // The slash ending the prefix keeps a sibling such as "hicolor-old" from matching "hicolor".
    const bool iconsWritten = std::any_of(result.written.begin(), result.written.end(),
                                          [&](const std::string& path) { return path.starts_with(iconPrefix); });
    if (iconsWritten && isRegularFile(iconPrefix + "icon-theme.cache")) {
        runIfInstalled(
            {"gtk-update-icon-cache", "--force", "--ignore-theme-index", "--quiet", plan.iconThemeDirectory});
    }
    return result;
}

// Destroying a joinable std::thread would terminate the process, so this blocks until the
// registration, cache tool included, has finished.
DesktopRegistrar::~DesktopRegistrar() {
    if (thread_.joinable()) thread_.join();
}

void DesktopRegistrar::start(std::string bundlePath, std::string applicationId,
                             std::map<std::string, std::string> environment) {
    // The thread stays joinable after its work is done, so a later call does nothing for the life
    // of this object.
    if (thread_.joinable()) return;
    // The thread owns its copies of the strings, so the caller's may go away at once. The lambda
    // is mutable because a const capture could not be moved from.
    thread_ = std::thread(
        [bundle = std::move(bundlePath), id = std::move(applicationId),
         environment = std::move(environment)]() mutable { registerWithDesktop(bundle, id, std::move(environment)); });
}

}  // namespace qb::posix
