#include "update/installer_script.h"

#include "update/download_verify.h"
#include "update/updater.h"

namespace qb {

namespace {

// The folder that holds the bundle: its path without the last component.
std::string parentDirectory(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void Updater::install(const std::string& imagePath, const Url& fallback) {
    const std::string bundlePath = platform_.bundle.bundlePath();
    FileManager& files = platform_.fileManager;

    if (files.isWritableFileAtPath(parentDirectory(bundlePath))) {
        const std::string script = files.temporaryDirectory() + "/" + installerScriptName(newUUIDString());
        if (!files.writeFileAtomically(script, installerScriptText())) {
            fail(kPrepareFailedMessage, fallback);
            return;
        }
        const std::vector<std::string> arguments{
            script, std::to_string(platform_.processInfo.processIdentifier()), imagePath, bundlePath};
        if (!platform_.taskLauncher.launch("/bin/bash", arguments)) {
            fail(kLaunchFailedMessage, fallback);
            return;
        }
        // The script waits for this process to end; busy and the window stay until then.
        platform_.application.terminate();
        return;
    }

    // The user cannot replace the bundle: hand over the image instead.
    busy = false;
    if (progressWindow) progressWindow->close();
    progressWindow.reset();
    if (const std::optional<Url> image = Url::fromFilePath(imagePath)) platform_.workspace.openURL(*image);
    alert(kManualTitle, kManualText);
}

}  // namespace qb
