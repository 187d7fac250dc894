/*
 * Maps each menu action to the name the toolkit and the logs see, and to the kind of receiver it
 * goes to. Both functions are stateless switches over the same enum and don't consult each other,
 * so a new action needs a case in each. One left out could still compile, yet would get an empty
 * name and go to the first responder.
 */
#include "platform/toolkit.h"

namespace qb {

// The views point at string literals, which live as long as the program, so callers may keep them.
// Standard actions end in a colon, the others don't.
std::string_view menuActionName(MenuAction action) {
    // There is no default label, so a compiler that checks enum switches can warn about a missing
    // action.
    switch (action) {
    case MenuAction::orderFrontStandardAboutPanel: return "orderFrontStandardAboutPanel:";
    case MenuAction::terminate: return "terminate:";
    case MenuAction::undo: return "undo:";
    case MenuAction::redo: return "redo:";
    case MenuAction::cut: return "cut:";
    case MenuAction::copy: return "copy:";
    case MenuAction::paste: return "paste:";
    case MenuAction::selectAll: return "selectAll:";
    case MenuAction::toggleFullScreen: return "toggleFullScreen:";
    case MenuAction::performMiniaturize: return "performMiniaturize:";
    case MenuAction::performClose: return "performClose:";
    case MenuAction::checkFromMenu: return "checkFromMenu";
    case MenuAction::resetSitePermissions: return "resetSitePermissions";
    case MenuAction::showDownloads: return "showDownloads";
    case MenuAction::copyLink: return "copyLink";
    case MenuAction::find: return "find";
    case MenuAction::print: return "print";
    case MenuAction::reload: return "reload";
    case MenuAction::zoomIn: return "zoomIn";
    case MenuAction::zoomOut: return "zoomOut";
    case MenuAction::zoomReset: return "zoomReset";
    case MenuAction::goHome: return "goHome";
    case MenuAction::goBack: return "goBack";
    case MenuAction::goForward: return "goForward";
    case MenuAction::openInBrowser: return "openInBrowser";
    }
    // Reached only by a value that is no enumerator, such as a cast of kMenuActionCount.
    return "";
}

MenuTargetKind menuActionTarget(MenuAction action) {
    switch (action) {
    case MenuAction::orderFrontStandardAboutPanel:
    case MenuAction::terminate:
    case MenuAction::undo:
    case MenuAction::redo:
    case MenuAction::cut:
    case MenuAction::copy:
    case MenuAction::paste:
    case MenuAction::selectAll:
    case MenuAction::toggleFullScreen:
    case MenuAction::performMiniaturize:
    case MenuAction::performClose: return MenuTargetKind::FirstResponder;
    case MenuAction::checkFromMenu: return MenuTargetKind::Updater;
    case MenuAction::resetSitePermissions:
    case MenuAction::showDownloads:
    case MenuAction::copyLink:
    case MenuAction::find:
    case MenuAction::print:
    case MenuAction::reload:
    case MenuAction::zoomIn:
    case MenuAction::zoomOut:
    case MenuAction::zoomReset:
    case MenuAction::goHome:
    case MenuAction::goBack:
    case MenuAction::goForward:
    case MenuAction::openInBrowser: return MenuTargetKind::Delegate;
    }
    // A value outside the enum gets the one kind that needs no target pointer.
    return MenuTargetKind::FirstResponder;
}

}  // namespace qb
