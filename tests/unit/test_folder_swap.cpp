/*
 * Runs swapFolders on real folders in a temporary directory, with scriptedRename in place of the
 * system call. That function refuses or fails chosen moves and hands the rest to renameat2, so the
 * fall-back paths can be reached even where the file system can exchange folders. A VERSION file
 * in each folder shows afterwards which copy ended up where. The globals rules and moves outlive a
 * test, so a test sets the rules, and resets the count when it relies on it, before it calls
 * swapFolders.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "posix/folder_swap.h"

namespace qb::posix {
namespace {

namespace fs = std::filesystem;
using qb::testing::TempDir;

// How the stand-in for renameat2 behaves in one case.
struct RenameRules {
    bool refuseExchange = false;   // as a file system that cannot exchange (EINVAL)
    bool refuseNoReplace = false;  // ... nor rename without replacing
    int failingMove = 0;           // this real move (1-based) fails with EIO; 0: none
    // Counted like failingMove. With 2 and 3 set, both the move in and the move that would take
    // things back fail.
    int secondFailingMove = 0;
    bool plantAfterFirstMove = false;  // someone makes a folder at the first move's source
    // The errno of a refused exchange decides what follows: EINVAL leads to the renames, while
    // EACCES ends the swap with nothing moved.
    int exchangeError = EINVAL;
};
// Globals, because scriptedRename has the signature of renameat2 and no room for a context
// argument.
RenameRules rules;
int moves = 0;

int scriptedRename(int oldDirectory, const char* oldPath, int newDirectory, const char* newPath, unsigned flags) {
    // Refused calls return before the count goes up, so they don't use up a move number. After a
    // refused exchange, move 1 takes the bundle aside, move 2 brings the copy in and move 3 puts
    // the old bundle where the copy was.
    if ((flags & RENAME_EXCHANGE) && rules.refuseExchange) {
        errno = rules.exchangeError;
        return -1;
    }
    if ((flags & RENAME_NOREPLACE) && rules.refuseNoReplace) {
        errno = EINVAL;
        return -1;
    }
    ++moves;
    // The count is at least 1 by now, so a rule left at 0 matches no move.
    if (moves == rules.failingMove || moves == rules.secondFailingMove) {
        errno = EIO;
        return -1;
    }
    const int result = ::renameat2(oldDirectory, oldPath, newDirectory, newPath, flags);
    // Planted only after the first move succeeded, since that is when its source path is free.
    if (result == 0 && moves == 1 && rules.plantAfterFirstMove) {
        fs::create_directory(oldPath);
        std::ofstream(fs::path(oldPath) / "VERSION") << "theirs";
    }
    return result;
}

std::string versionAt(const fs::path& folder) {
    std::ifstream in(folder / "VERSION");
    std::stringstream text;
    text << in.rdbuf();
    // Reading through rdbuf leaves the state of the file stream alone, so this tells only whether
    // the file could be opened.
    return in ? text.str() : "(none)";
}

TEST(FolderSwap, SwapsByExchangeOrByRenamesAndTakesBackWhatFails) {
    struct Case {
        const char* name;
        RenameRules rules;
        // The outcome renamed promises only that the new copy is in place; when move 3 fails, the
        // old bundle is still at .old. The outcome halfway means the bundle went aside and could
        // not be put back.
        FolderSwap outcome;
        const char* atCurrent;      // VERSION at the bundle's place afterwards
        const char* atReplacement;  // ... and where the new copy was
        const char* aside;          // ... and at current.old
    };
    const Case cases[] = {
        {"exchanged", {}, FolderSwap::exchanged, "new", "old", "(none)"},
        {"no exchange: three renames", {.refuseExchange = true}, FolderSwap::renamed, "new", "old", "(none)"},
        {"no exchange, no rename without replace",
         {.refuseExchange = true, .refuseNoReplace = true},
         FolderSwap::renamed,
         "new",
         "old",
         "(none)"},
        {"the exchange fails for another reason",
         {.refuseExchange = true, .exchangeError = EACCES},
         FolderSwap::unchanged,
         "old",
         "new",
         "(none)"},
        {"the bundle cannot go aside",
         {.refuseExchange = true, .failingMove = 1},
         FolderSwap::unchanged,
         "old",
         "new",
         "(none)"},
        {"the copy cannot move in: taken back",
         {.refuseExchange = true, .failingMove = 2},
         FolderSwap::unchanged,
         "old",
         "new",
         "(none)"},
        {"the old bundle stays aside when it cannot take the copy's place",
         {.refuseExchange = true, .failingMove = 3},
         FolderSwap::renamed,
         "new",
         "(none)",
         "old"},
        {"nothing can be taken back",
         {.refuseExchange = true, .failingMove = 2, .secondFailingMove = 3},
         FolderSwap::halfway,
         "(none)",
         "new",
         "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path current = dir.path() / "Quillbay.app";
        const fs::path replacement = dir.path() / "Quillbay.app.new";
        fs::create_directories(current);
        fs::create_directories(replacement);
        std::ofstream(current / "VERSION") << "old";
        std::ofstream(replacement / "VERSION") << "new";
        rules = c.rules;
        // A count carried over from the last case would make the wrong move fail.
        moves = 0;
        EXPECT_EQ(swapFolders(replacement, current, scriptedRename), c.outcome);
        EXPECT_EQ(versionAt(current), c.atCurrent);
        EXPECT_EQ(versionAt(replacement), c.atReplacement);
        EXPECT_EQ(versionAt(dir.path() / "Quillbay.app.old"), c.aside);
    }
}

// A folder made at the bundle's place between the renames is neither replaced
// nor moved into, and the old bundle waits aside, whole.
TEST(FolderSwap, APlantedFolderIsNeitherReplacedNorMovedInto) {
    // The planted folder holds a VERSION file, and even a plain rename cannot put a folder over
    // one that isn't empty, so the second round must stop there as well.
    for (const bool noReplaceKnown : {true, false}) {
        SCOPED_TRACE(noReplaceKnown ? "with RENAME_NOREPLACE" : "plain renames");
        TempDir dir;
        const fs::path current = dir.path() / "Quillbay.app";
        const fs::path replacement = dir.path() / "Quillbay.app.new";
        fs::create_directories(current);
        fs::create_directories(replacement);
        std::ofstream(current / "VERSION") << "old";
        std::ofstream(replacement / "VERSION") << "new";
        rules = {.refuseExchange = true, .refuseNoReplace = !noReplaceKnown, .plantAfterFirstMove = true};
        moves = 0;
        EXPECT_EQ(swapFolders(replacement, current, scriptedRename), FolderSwap::halfway);
        EXPECT_EQ(versionAt(current), "theirs");
        // Moving into the planted folder, as mv does with an existing target, would leave the copy
        // here under its own name.
        EXPECT_FALSE(fs::exists(current / "Quillbay.app.new"));
        EXPECT_EQ(versionAt(replacement), "new");
        EXPECT_EQ(versionAt(dir.path() / "Quillbay.app.old"), "old");
    }
}

TEST(FolderSwap, OnlyRealFoldersAreSwapped) {
    TempDir dir;
    const fs::path current = dir.path() / "Quillbay.app";
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(current);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, dir.path() / "link.app");
    std::ofstream(dir.path() / "file.app") << "x";
    // Nothing is refused here, so a swap that wrongly went ahead would really exchange the two.
    // The move count doesn't matter, as no failing move is set.
    rules = {};
    for (const char* name : {"link.app", "file.app", "missing.app"}) {
        SCOPED_TRACE(name);
        // Each name is tried on both sides, once as the new copy and once as the bundle to
        // replace.
        EXPECT_EQ(swapFolders(dir.path() / name, current, scriptedRename), FolderSwap::unchanged);
        EXPECT_EQ(swapFolders(current, dir.path() / name, scriptedRename), FolderSwap::unchanged);
        EXPECT_TRUE(fs::is_directory(current));
    }
    // is_symlink looks at the link itself, so this shows that the link was not traded for the
    // folder.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.app"));
}

}  // namespace
}  // namespace qb::posix
