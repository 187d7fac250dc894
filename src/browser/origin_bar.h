#pragma once

// What a window says about where its page comes from: nothing on the
// service's own pages, the host anywhere else (a provider's included), so a
// redirect or a payment popup never passes for the service.

#include <optional>
#include <string_view>

#include "platform/toolkit.h"
#include "platform/url.h"

namespace qb {

inline constexpr std::string_view kInsecureOriginWarning = "안전하지 않음";

// Nothing for a page of `serviceHost` or a host below it, and for a page
// without an http or https address with a host (the app's own pages shown
// from a string); else the host, lower-cased, secure for https only.
std::optional<OriginBarContent> originBarContent(const std::optional<Url>& url, std::string_view serviceHost);

}  // namespace qb
