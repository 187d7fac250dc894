#pragma once

#include <string>

namespace qb {

// A system library opened when first needed instead of at start-up, with a
// symbol scope of its own. It is never closed: the libraries opened this way
// keep global state (exit handlers, per-thread data) that must outlive every
// caller.
class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Sets `slot` to the library's function `name`; false (and error() says
    // which) when the library did not open or lacks it.
    template <typename Function>
    bool bind(const char* name, Function& slot) {
        slot = reinterpret_cast<Function>(symbol(name));
        return slot != nullptr;
    }

    // Empty while everything asked for was found.
    const std::string& error() const { return error_; }

private:
    void* symbol(const char* name);

    std::string soname_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace qb
