/*
 * Opens the library at construction and looks symbols up on request, turning loader failures into
 * text for error().
 */
#include "posix/shared_library.h"

#include <dlfcn.h>

namespace qb {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = ::dlerror();
        error_ = reason ? reason : "could not open " + soname_;
    }
}

void* SharedLibrary::symbol(const char* name) {
    if (!handle_) return nullptr;
    void* address = ::dlsym(handle_, name);
    // Only the first failure is kept; later misses leave it alone.
    if (!address && error_.empty()) error_ = soname_ + " has no " + name;
    return address;
}

}  // namespace qb
