// The navigation and new-window decisions: a link clicked in the main window
// (or a link that asks for a new one) never stays in the app for a host that
// is not an in-app host or below one. The host is read here from the address
// text itself, independently of the Url type.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "browser/navigation_policy.h"
#include "browser/popup_windows.h"
#include "browser/service_config.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_text.h"

namespace {

std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// The host after "scheme://" or a leading "//", without user information or
// port, decoded and lower-cased; empty when there is none.
std::string hostOf(std::string_view address) {
    std::size_t schemeEnd = 0;
    while (schemeEnd < address.size() && isSchemeChar(address[schemeEnd])) ++schemeEnd;
    if (schemeEnd > 0 && schemeEnd < address.size() && address[schemeEnd] == ':') address.remove_prefix(schemeEnd + 1);
    if (!address.starts_with("//")) return {};
    std::string_view authority = address.substr(2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        return close == std::string_view::npos ? std::string() : lowercased(authority.substr(1, close - 1));
    }
    // A host holds no colon (IPv6 literals are bracketed, above); what follows one is the port.
    authority = authority.substr(0, authority.find(':'));
    return lowercased(qb::fuzz::percentDecoded(authority));
}

// An authority with more than one "@" names no host that parsers agree on;
// the property says nothing about it.
bool hasAmbiguousAuthority(std::string_view address) {
    const std::size_t start = address.find("//");
    if (start == std::string_view::npos) return false;
    std::string_view authority = address.substr(start + 2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    return std::count(authority.begin(), authority.end(), '@') > 1;
}

bool isForeign(std::string_view address, const std::vector<std::string>& inApp) {
    const std::string host = hostOf(address);
    if (host.empty()) return true;
    for (const std::string& entry : inApp) {
        const std::string lowered = lowercased(entry);
        if (host == lowered || host.ends_with("." + lowered)) return false;
    }
    return true;
}

constexpr qb::TargetFrame kFrames[] = {qb::TargetFrame::None, qb::TargetFrame::Main, qb::TargetFrame::Sub};
constexpr qb::NavigationType kTypes[] = {
    qb::NavigationType::LinkActivated, qb::NavigationType::FormSubmitted,   qb::NavigationType::BackForward,
    qb::NavigationType::Reload,        qb::NavigationType::FormResubmitted, qb::NavigationType::Other,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> kCompiledInApp = qb::computeStartupConfig(std::nullopt).kInApp;

    FuzzedDataProvider input(data, size);
    const qb::TargetFrame frame = input.PickValueInArray(kFrames);
    const bool hasParent = input.ConsumeBool();
    const qb::NavigationType type = input.PickValueInArray(kTypes);
    const bool strict = input.ConsumeBool();
    std::vector<std::string> inApp = kCompiledInApp;
    if (input.ConsumeBool()) {
        inApp.clear();
        for (int n = input.ConsumeIntegralInRange(1, 3); n > 0; --n) {
            inApp.push_back(input.ConsumeRandomLengthString(24));
        }
    }
    const std::string text = input.ConsumeRemainingBytesAsString();
    const std::optional<qb::Url> url = strict ? qb::Url::parse(text) : qb::Url::parseEncodingInvalidCharacters(text);

    const qb::NavigationDecision navigation = qb::decideNavigation(url, frame, hasParent, type, inApp);
    const qb::NewWindowDecision newWindow = qb::decideNewWindow(url, type, inApp);
    if (!url) return 0;

    if (hasAmbiguousAuthority(url->absoluteString())) return 0;
    const std::string scheme = lowercased(url->scheme());
    const bool foreign = isForeign(url->absoluteString(), inApp);
    if (scheme == "mailto" || scheme == "tel") QB_FUZZ_CHECK(navigation == qb::NavigationDecision::openExternally);
    if ((scheme == "http" || scheme == "https") && frame == qb::TargetFrame::Main && !hasParent &&
        type == qb::NavigationType::LinkActivated && foreign) {
        QB_FUZZ_CHECK(navigation == qb::NavigationDecision::openExternally);
    }
    if (type == qb::NavigationType::LinkActivated && foreign) {
        QB_FUZZ_CHECK(newWindow == qb::NewWindowDecision::openExternally);
    }
    return 0;
}
