/*
 * Pins the hint for each kind of full screen, where Esc is named only for a page element, and its
 * length of three seconds.
 */
#include <gtest/gtest.h>

#include "browser/full_screen.h"

namespace qb {
namespace {

TEST(FullScreen, HintNamesEveryKeyThatLeavesIt) {
    struct Case {
        FullScreenKind kind;
        const char* hint;
    };
    const Case cases[] = {
        {FullScreenKind::window, "F11 키를 누르면 전체 화면에서 나갑니다"},
        {FullScreenKind::pageElement, "F11 또는 Esc 키를 누르면 전체 화면에서 나갑니다"},
    };
    for (const Case& c : cases) EXPECT_EQ(fullScreenHint(c.kind), c.hint);
    EXPECT_EQ(kFullScreenHintSeconds, 3);
}

}  // namespace
}  // namespace qb
