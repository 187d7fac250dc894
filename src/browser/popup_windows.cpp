#include "browser/popup_windows.h"

#include <algorithm>

#include "browser/site_policy.h"

namespace qb {

NewWindowDecision decideNewWindow(const std::optional<Url>& url, NavigationType navigationType,
                                  const std::vector<std::string>& inApp) {
    // The site policy is consulted for link clicks only; a script's window is always a popup.
    if (url && navigationType == NavigationType::LinkActivated) {
        return isOwnSite(*url, inApp) ? NewWindowDecision::loadInPlace : NewWindowDecision::openExternally;
    }
    return NewWindowDecision::openPopup;
}

Size popupContentSize(std::optional<double> requestedWidth, std::optional<double> requestedHeight,
                      std::optional<Size> workArea) {
    double width = requestedWidth.value_or(520.0);
    double height = requestedHeight.value_or(720.0);
    if (workArea) {
        width = std::min(width, workArea->width);
        height = std::min(height, workArea->height);
    }
    // The floors are every Browser window's minimum size; they win over a
    // smaller screen, and over a size that is not a number.
    return Size{std::max(420.0, width), std::max(400.0, height)};
}

}  // namespace qb
