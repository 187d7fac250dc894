/*
 * Ends a failed update: clears the busy state and the window, then shows a modal alert that can
 * offer a URL to open instead.
 */
#include "update/update_failure.h"

#include "update/updater.h"

namespace qb {

void Updater::fail(std::string_view message, const std::optional<Url>& openInstead) {
    busy = false;
    // The window goes before the dialog appears, never after.
    if (progressWindow) progressWindow->close();
    progressWindow.reset();

    Alert dialog{std::string(kFailureTitle), std::string(message), {}, std::nullopt};
    if (openInstead) dialog.buttons = {std::string(kOpenInsteadButton), std::string(kCloseButton)};
    const AlertResult answer = platform_.application.runModal(dialog);
    // Without a URL the button list stays empty, so the first-button answer alone must not open
    // anything.
    if (answer.response == kAlertFirstButtonReturn && openInstead) platform_.workspace.openURL(*openInstead);
}

}  // namespace qb
