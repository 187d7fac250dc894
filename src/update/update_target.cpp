/*
 * Picks the update target at compile time; non-Apple builds get Linux's.
 */
#include "update/update_target.h"

namespace qb {

const UpdateTarget& buildUpdateTarget() {
#if defined(__APPLE__)
    return kMacUpdateTarget;
#else
    return kLinuxUpdateTarget;
#endif
}

}  // namespace qb
