/*
 * Loads libcurl at run time and hands out a table of its functions. One local static does the
 * loading, binding and global set-up in its constructor, and both accessors go through it, so
 * whichever is called first pays for all of it. The outcome, failure included, is kept and not
 * tried again.
 */
#include "posix/libcurl.h"

#include "posix/shared_library.h"

namespace qb::posix {

namespace {

struct Binding {
    SharedLibrary library{QB_LIBCURL_SONAME};
    Libcurl functions{};
    bool complete = false;
    std::string error;

    Binding() {
        // Called just once, below, so it stays out of the table that callers get.
        decltype(&::curl_global_init) globalInit = nullptr;
        complete = library.bind("curl_global_init", globalInit) && library.bind("curl_easy_init", functions.easyInit) &&
                   library.bind("curl_easy_setopt", functions.easySetopt) &&
                   library.bind("curl_easy_perform", functions.easyPerform) &&
                   library.bind("curl_easy_getinfo", functions.easyGetinfo) &&
                   library.bind("curl_easy_cleanup", functions.easyCleanup) &&
                   library.bind("curl_easy_strerror", functions.easyStrerror) &&
                   library.bind("curl_slist_append", functions.slistAppend) &&
                   library.bind("curl_slist_free_all", functions.slistFreeAll);
        if (!complete) {
            error = "Could not load libcurl: " + library.error();
            return;
        }
        // Runs during the static's construction, hence before a caller can hold the table.
        // easyStrerror is already bound here.
        if (const CURLcode result = globalInit(CURL_GLOBAL_DEFAULT); result != CURLE_OK) {
            complete = false;
            error = std::string("Could not set up libcurl: ") + functions.easyStrerror(result);
        }
    }
};

// Made on first use, thread-safely, and kept for the life of the process.
const Binding& binding() {
    static const Binding instance;
    return instance;
}

}  // namespace

const Libcurl* libcurl() {
    const Binding& bound = binding();
    return bound.complete ? &bound.functions : nullptr;
}

std::string libcurlLoadError() { return binding().error; }

}  // namespace qb::posix
