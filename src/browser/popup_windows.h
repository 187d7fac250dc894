#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace qb {

enum class NewWindowDecision { loadInPlace, openExternally, openPopup };

// Link clicks stay in the window when in-app and go out otherwise; every other
// new-window request (a script, a form, no URL) gets a popup.
NewWindowDecision decideNewWindow(const std::optional<Url>& url, NavigationType navigationType,
                                  const std::vector<std::string>& inApp);

// 520 x 720 unless requested, no larger than the screen's work area (when
// known), and never below 420 x 400.
Size popupContentSize(std::optional<double> requestedWidth, std::optional<double> requestedHeight,
                      std::optional<Size> workArea = std::nullopt);

}  // namespace qb
