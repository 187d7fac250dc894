#pragma once

#include <string>
#include <vector>

#include "platform/url.h"

namespace qb {

// Whether the URL's host is an entry of `inApp` or lies below one (a dot before it).
bool isOwnSite(const Url& url, const std::vector<std::string>& inApp);

}  // namespace qb
