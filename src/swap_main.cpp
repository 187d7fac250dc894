// quillbay-swap REPLACEMENT CURRENT: the installer script's swap of the bundle
// for its new version, shipped inside the bundle (libexec/). One atomic
// exchange where the file system allows it, so that the bundle's path holds a
// whole bundle at every instant, also when the script is killed or the power
// fails; see posix/folder_swap.h for file systems that refuse it.
//
// Exit status: 0 swapped, 1 nothing changed, 2 wrong use, 3 the bundle's path
// is empty and the old bundle waits at CURRENT.old.

#include <stdio.h>

#include "posix/folder_swap.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s REPLACEMENT CURRENT\n", argc > 0 ? argv[0] : "quillbay-swap");
        return 2;
    }
    switch (qb::posix::swapFolders(argv[1], argv[2], ::renameat2)) {
    case qb::posix::FolderSwap::exchanged: return 0;
    case qb::posix::FolderSwap::renamed:
        fprintf(stderr, "quillbay-swap: the file system cannot exchange folders; renamed them instead\n");
        return 0;
    case qb::posix::FolderSwap::unchanged:
        fprintf(stderr, "quillbay-swap: could not swap %s for %s\n", argv[2], argv[1]);
        return 1;
    case qb::posix::FolderSwap::halfway:
        fprintf(stderr, "quillbay-swap: %s is missing; the old bundle waits at %s.old\n", argv[2], argv[2]);
        return 3;
    }
    return 1;
}
