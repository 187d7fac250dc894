/*
 * Checks decideQuit against its full truth table: three flags give eight rows, so no combination
 * is left open. Quitting needs quitWanted with the main window hidden; updateUnderWay then only
 * chooses between quitting now and waiting.
 */
#include <gtest/gtest.h>

#include "app/quit_policy.h"

namespace qb {
namespace {

TEST(QuitPolicy, ClosingTheMainWindowQuitsUnlessAnUpdateIsUnderWay) {
    struct Case {
        bool quitWanted;
        bool mainWindowShown;
        bool updateUnderWay;
        QuitAction action;
    } cases[] = {
        {true, false, false, QuitAction::quitNow},     {true, false, true, QuitAction::waitForUpdate},
        {true, true, false, QuitAction::keepRunning},  // brought back by a second launch
        {true, true, true, QuitAction::keepRunning},   {false, false, false, QuitAction::keepRunning},
        {false, false, true, QuitAction::keepRunning}, {false, true, false, QuitAction::keepRunning},
        {false, true, true, QuitAction::keepRunning},
    };
    for (const Case& c : cases) {
        // On failure the three flags print as digits in argument order, so 101 names the
        // waitForUpdate row.
        EXPECT_EQ(decideQuit(c.quitWanted, c.mainWindowShown, c.updateUnderWay), c.action)
            << c.quitWanted << c.mainWindowShown << c.updateUnderWay;
    }
}

}  // namespace
}  // namespace qb
