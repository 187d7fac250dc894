#pragma once

namespace qb::gtk {

// Gives the C heap's free pages back to the system a moment from now, once
// for any number of calls meanwhile. A closed window frees its widgets and
// its view's engine objects in scattered small blocks; the allocator keeps
// such pages resident, so without this every popup opened and closed left
// about a megabyte in the app's own process.
void returnFreedHeapSoon();

}  // namespace qb::gtk
