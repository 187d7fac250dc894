#pragma once

// The installer's swap of two folders: the bundle in place and its
// replacement, beside each other.

#include <string>

namespace qb::posix {

// renameat2(2): the exchange, or renames that never replace.
using RenameFunction = int (*)(int oldDirectory, const char* oldPath, int newDirectory, const char* newPath,
                               unsigned flags);

enum class FolderSwap {
    exchanged,  // one atomic exchange: the place held a whole folder at every instant
    renamed,    // the file system refused the exchange; three renames did it, with a moment between
    unchanged,  // nothing was moved (or every move was taken back)
    halfway,    // a move could not be taken back: `current` is missing, its folder waits at `current`.old
};

// Puts `replacement` at `current` and what was at `current` at `replacement`.
// Both must be real folders (not links). Where the file system cannot exchange
// (RENAME_EXCHANGE), `current` is moved aside to `current`.old, `replacement`
// moved in, and the old folder moved to `replacement`, each rename refusing to
// replace anything; a failed step takes the earlier ones back.
FolderSwap swapFolders(const std::string& replacement, const std::string& current, RenameFunction rename);

}  // namespace qb::posix
