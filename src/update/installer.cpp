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

// "file://" and the path with every byte outside RFC 3986 path characters percent-encoded.
std::optional<Url> fileURL(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@/";
    std::string text = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            kKept.find(c) != std::string_view::npos) {
            text += c;
        } else {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        }
    }
    return Url::parse(text);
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
    if (const std::optional<Url> image = fileURL(imagePath)) platform_.workspace.openURL(*image);
    alert(kManualTitle, kManualText);
}

}  // namespace qb
