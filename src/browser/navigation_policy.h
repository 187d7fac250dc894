#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace qb {

enum class NavigationDecision { allow, openExternally };

// Keeps the main window on the service and its providers: a main-frame link
// click in a window without a parent to a foreign web page goes out; mail and
// telephone links go out from anywhere; everything else is allowed.
NavigationDecision decideNavigation(const std::optional<Url>& url, TargetFrame targetFrame, bool hasParent,
                                    NavigationType navigationType, const std::vector<std::string>& inApp);

}  // namespace qb
