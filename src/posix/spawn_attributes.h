/*
 * Ties spawn attributes to a scope: the result of the constructor's init decides whether the
 * destructor destroys them, and callers must check ok() before using get().
 */
#pragma once

#include <spawn.h>

namespace qb::posix {

// posix_spawnattr_t with its destroy call.
class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

}  // namespace qb::posix
