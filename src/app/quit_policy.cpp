/*
 * A stateless choice in which a shown window outranks a running update, and the update only delays
 * the quit.
 */
#include "app/quit_policy.h"

namespace qb {

QuitAction decideQuit(bool quitWanted, bool mainWindowShown, bool updateUnderWay) {
    if (!quitWanted || mainWindowShown) return QuitAction::keepRunning;
    return updateUnderWay ? QuitAction::waitForUpdate : QuitAction::quitNow;
}

}  // namespace qb
