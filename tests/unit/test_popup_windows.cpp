/*
 * Checks two decisions made when a page asks for a new window: where the address goes, and how
 * large a popup becomes. decideNewWindow weighs the address, the kind of navigation and a list of
 * hosts, while popupContentSize combines the requested size with defaults, lower limits and an
 * optional work area. Both are plain functions of their arguments, so each test is a table.
 */
#include <gtest/gtest.h>

#include <limits>

#include "browser/popup_windows.h"

namespace qb {
namespace {

// An entry also covers its subdomains: auth.kakao.com is accepted through "kakao.com".
const std::vector<std::string> kList = {"quillbay.kr", "kakao.com"};

// The list matters just for clicked links, which load in place on a listed host and go outside
// otherwise. Scripts, forms and reloads get a popup whatever the host, and so does a request
// without an address.
TEST(PopupWindows, NewWindowDecision) {
    struct Case {
        const char* url;  // nullptr: no URL
        NavigationType type;
        NewWindowDecision decision;
    };
    const Case cases[] = {
        {"https://quillbay.kr/x", NavigationType::LinkActivated, NewWindowDecision::loadInPlace},
        {"https://auth.kakao.com/", NavigationType::LinkActivated, NewWindowDecision::loadInPlace},
        {"https://evil.test/", NavigationType::LinkActivated, NewWindowDecision::openExternally},
        {"mailto:a@quillbay.kr", NavigationType::LinkActivated, NewWindowDecision::openExternally},
        {"about:blank", NavigationType::LinkActivated, NewWindowDecision::openExternally},
        {"https://evil.test/", NavigationType::Other, NewWindowDecision::openPopup},
        {"https://quillbay.kr/", NavigationType::Other, NewWindowDecision::openPopup},
        {"https://evil.test/", NavigationType::FormSubmitted, NewWindowDecision::openPopup},
        {"https://evil.test/", NavigationType::Reload, NewWindowDecision::openPopup},
        {nullptr, NavigationType::LinkActivated, NewWindowDecision::openPopup},
        {nullptr, NavigationType::Other, NewWindowDecision::openPopup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url ? c.url : "(no URL)");
        // Stays empty for the rows without an address, which is how the function is told that
        // there is none.
        std::optional<Url> url;
        if (c.url) {
            url = Url::parse(c.url);
            // Without this check an address that fails to parse would be tested as a missing one.
            ASSERT_TRUE(url.has_value());
        }
        EXPECT_EQ(decideNewWindow(url, c.type, kList), c.decision);
    }
}

// Each side is settled by itself: a missing value takes the default of 520 or 720, and a given
// value is raised to at least 420 or 400. So 800 without a height gives 800 x 720.
TEST(PopupWindows, ContentSize) {
    struct Case {
        std::optional<double> width, height;
        Size size;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {520, 720}},
        {300, 200, {420, 400}},
        {1000, 900, {1000, 900}},
        {800, std::nullopt, {800, 720}},
        {std::nullopt, 500, {520, 500}},
        {420, 400, {420, 400}},
        {419.5, 399.25, {420, 400}},
        {600.5, 480.75, {600.5, 480.75}},  // unrounded
        {0, 0, {420, 400}},
        {-50, -1, {420, 400}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(popupContentSize(c.width, c.height), c.size)
            << c.width.value_or(-1) << " x " << c.height.value_or(-1);
    }
}

// The work area caps the size first and the lower limits apply afterwards, so an area of 300 x 200
// still gives 420 x 400. The cap also covers the defaults: 520 x 720 in an area of 500 x 600 gives
// 500 x 600. NaN ends at the lower limit, and infinity at the edge of the area.
TEST(PopupWindows, ContentSizeFitsTheWorkArea) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> width, height;
        std::optional<Size> workArea;
        Size size;
    };
    const Case cases[] = {
        {1e300, 1e300, Size{1600, 1150}, {1600, 1150}},
        {inf, 900, Size{1600, 1150}, {1600, 900}},
        {2000, std::nullopt, Size{1600, 1150}, {1600, 720}},
        {std::nullopt, std::nullopt, Size{500, 600}, {500, 600}},
        {std::nullopt, std::nullopt, Size{300, 200}, {420, 400}},  // the floors stay
        {nan, nan, Size{1600, 1150}, {420, 400}},
        {1000, 700, Size{1600, 1150}, {1000, 700}},
        {1e300, 1e300, std::nullopt, {1e300, 1e300}},  // nothing to clamp to
    };
    for (const Case& c : cases) {
        EXPECT_EQ(popupContentSize(c.width, c.height, c.workArea), c.size)
            << c.width.value_or(-1) << " x " << c.height.value_or(-1);
    }
}

}  // namespace
}  // namespace qb
