#include <gtest/gtest.h>

#include "app/page_commands.h"

namespace qb {
namespace {

// Steps are applied to the previous double as is, so the expected values below
// carry the binary rounding of repeated additions.
TEST(PageCommandsZoom, RepeatedStepsFromActualSize) {
    struct Case {
        bool in;
        int steps;
        double expected;
    };
    const Case cases[] = {
        {true, 1, 1.1},  {true, 2, 1.2000000000000002},  {true, 20, 3.0}, {true, 25, 3.0},
        {false, 1, 0.9}, {false, 5, 0.5000000000000001}, {false, 6, 0.5}, {false, 9, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.in ? "in " : "out ") << c.steps);
        double zoom = 1.0;
        for (int i = 0; i < c.steps; ++i) zoom = c.in ? zoomedIn(zoom) : zoomedOut(zoom);
        EXPECT_EQ(zoom, c.expected);  // exact, not approximately
    }
}

TEST(PageCommandsZoom, SingleStepClampsWithoutSnapping) {
    struct Case {
        double from;
        double in;
        double out;
    };
    const Case cases[] = {
        {1.0, 1.1, 0.9},
        {2.95, 3.0, 2.95 - 0.1},
        {3.0, 3.0, 2.9},
        {5.0, 3.0, 4.9},  // a factor above the range comes down one step
        {0.55, 0.55 + 0.1, 0.5},
        {0.5, 0.6, 0.5},
        {0.1, 0.2, 0.5},  // below the range jumps up to the floor on the way out
        {1.234, 1.234 + 0.1, 1.234 - 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(zoomedIn(c.from), c.in);
        EXPECT_EQ(zoomedOut(c.from), c.out);
    }
    EXPECT_EQ(kResetPageZoom, 1.0);
}

TEST(PageCommandsZoom, LevelTextIsTheWholePercent) {
    struct Case {
        double zoom;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "100%"},
        {1.5, "150%"},
        {1.1, "110%"},
        {1.2000000000000002, "120%"},
        {0.5000000000000001, "50%"},
        {0.9, "90%"},
        {3.0, "300%"},
        {1.004, "100%"},
        {1.006, "101%"},
        {0.0, "0%"},
    };
    for (const Case& c : cases) EXPECT_EQ(zoomLevelText(c.zoom), c.text) << c.zoom;
    EXPECT_EQ(kZoomLevelShownSeconds, 1.5);
}

TEST(PageCommands, OpensInBrowserOnlyForSchemesBeginningWithHttp) {
    struct Case {
        const char* scheme;
        bool opens;
    };
    const Case cases[] = {
        {"http", true}, {"https", true}, {"httpx", true},   {"HTTP", false}, {"Https", false},
        {"htt", false}, {"file", false}, {"mailto", false}, {"", false},     {"about", false},
    };
    for (const Case& c : cases) EXPECT_EQ(opensInBrowser(c.scheme), c.opens) << c.scheme;
}

}  // namespace
}  // namespace qb
