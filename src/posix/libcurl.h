#pragma once

#include <curl/curl.h>

#include <string>

namespace qb::posix {

// libcurl's functions, bound on the first transfer rather than linked: its
// dependency chain (TLS, LDAP, SSH, RTMP, ...) is about fifteen libraries the
// first page does not need, and the first transfer comes seconds after launch.
struct Libcurl {
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_perform) easyPerform;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_easy_strerror) easyStrerror;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
};

// Opens libcurl and runs its global set-up, once; nullptr when it cannot be
// loaded, with the reason in libcurlLoadError().
const Libcurl* libcurl();
std::string libcurlLoadError();

}  // namespace qb::posix
