#pragma once

// Whether the app ends when its main window closes. Where the app was
// designed, a windowless app stays in the Dock and the menu bar; Linux has no
// such place, so closing the main window quits, except while an update is
// under way, which the quit would cut off: then the app stays until it ends.

namespace qb {

enum class QuitAction {
    quitNow,
    waitForUpdate,  // ask again when the update has ended
    keepRunning,
};

// `quitWanted`: the user closed the main window (and its pages let it go);
// `mainWindowShown`: the window is on screen again (a second launch brought it
// back); `updateUnderWay`: the updater is downloading, installing or reporting.
QuitAction decideQuit(bool quitWanted, bool mainWindowShown, bool updateUnderWay);

}  // namespace qb
