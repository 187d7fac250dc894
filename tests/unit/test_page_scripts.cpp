// The backend's page-script rules hold no GTK; they are tested here as tables.

#include "gtk/page_scripts.h"

#include <gtest/gtest.h>

namespace qb::gtk {
namespace {

// The table separates three outcomes: a key that is absent gives nullopt, a key without a value
// counts 1, and a value with no leading digits gives 0. So "left=10,top=20,toolbar=no" yields no
// width at all, while "width=abc" yields a width of 0. Key names match in either case, blanks
// around keys and values are dropped, and innerWidth and innerHeight fill the same two results.
TEST(PageScripts, WindowFeaturesAreReadAsTheEngineReadsThem) {
    struct Case {
        const char* text;
        // An empty optional means the text asks for no such size, which a caller must keep apart
        // from an explicit 0.
        std::optional<double> width, height;
    } cases[] = {
        {"", std::nullopt, std::nullopt},
        {"width=300,height=200", 300, 200},
        {"WIDTH=300 , Height = 200", 300, 200},
        {"innerWidth=640,innerHeight=480", 640, 480},
        {"width=300,innerWidth=500", 500, std::nullopt},  // the later key wins
        {"width", 1, std::nullopt},                       // a bare key counts 1
        {"width=yes,height=true", 1, 1},
        {"width=abc,height=-40", 0, -40},
        {"width=1e300", 1, std::nullopt},                 // the leading integer only
        {"width=99999999999999999999", 0, std::nullopt},  // out of range: 0
        {"left=10,top=20,toolbar=no", std::nullopt, std::nullopt},
        {"width=800", 800, std::nullopt},
    };
    for (const Case& c : cases) {
        // The rows share one loop, so the trace names the text in a failure message.
        SCOPED_TRACE(c.text);
        const WindowFeatures features = parseWindowFeatures(c.text);
        EXPECT_EQ(features.width, c.width);
        EXPECT_EQ(features.height, c.height);
    }
}

// A report needs all four keys with the right types. An empty target is accepted but a missing one
// is not, so a link without a target must still send the key.
TEST(PageScripts, ClickReportsDecodeOnlyWhenComplete) {
    struct Case {
        const char* json;
        bool valid;
    } cases[] = {
        {R"({"href":"https://a.test/","top":true,"parentIsTop":true,"target":""})", true},
        {R"({"href":"https://a.test/","top":true,"parentIsTop":true})", false},
        {R"({"href":1,"top":true,"parentIsTop":true,"target":""})", false},
        {R"({"href":"x","top":"yes","parentIsTop":true,"target":""})", false},
        {R"([1,2])", false},
        {"not json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(parseLinkClick(c.json).has_value(), c.valid);
    }
}

// An empty target and _self stay in the link's own frame, _top means the main frame, and _parent
// means the main frame just when the parent is the top one. Reserved names match in either case.
// Another name, such as "content", counts as a sub-frame even when the link sits in the top frame.
TEST(PageScripts, ClickTargetsNameTheFrameTheLinkNavigates) {
    struct Case {
        bool isTop, parentIsTop;
        const char* target;
        TargetFrame frame;
    } cases[] = {
        {true, true, "", TargetFrame::Main},         {true, true, "_self", TargetFrame::Main},
        {false, true, "", TargetFrame::Sub},         {false, true, "_SELF", TargetFrame::Sub},
        {false, false, "_top", TargetFrame::Main},   {false, true, "_parent", TargetFrame::Main},
        {false, false, "_parent", TargetFrame::Sub}, {true, true, "_parent", TargetFrame::Main},
        {true, true, "content", TargetFrame::Sub},  // a named frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.isTop ? " from top" : " from a frame"));
        // The address plays no part in the expected results, so one fixed value serves the whole
        // table.
        EXPECT_EQ(linkTargetFrame(LinkClick{"https://a.test/", c.isTop, c.parentIsTop, c.target}), c.frame);
    }
}

// A match uses up the matching report and those before it, since questions arrive in the order of
// the clicks. With {inFrame, top} and a question about b.test, inFrame goes and top stays, which
// leaves 1. A question that matches nothing removes nothing.
TEST(PageScripts, ClickReportsMatchTheAddressTheEngineAsksAbout) {
    const LinkClick top{"https://a.test/", true, true, ""};
    const LinkClick inFrame{"https://b.test/", false, true, ""};
    const LinkClick rewritten{"https://b.test/after", false, true, ""};
    struct Case {
        const char* name;
        std::deque<LinkClick> reports;
        const char* uri;
        std::optional<TargetFrame> frame;
        std::size_t left;  // reports kept for later questions
    } cases[] = {
        {"no report", {}, "https://a.test/", std::nullopt, 0},
        {"a top-frame link", {top}, "https://a.test/", TargetFrame::Main, 0},
        {"a frame's link", {inFrame}, "https://b.test/", TargetFrame::Sub, 0},
        {"an unreported address keeps the reports", {top, inFrame}, "https://c.test/", std::nullopt, 2},
        {"older reports go with the match", {top, inFrame}, "https://b.test/", TargetFrame::Sub, 0},
        {"newer reports stay", {inFrame, top}, "https://b.test/", TargetFrame::Sub, 1},
        {"the report after the page rewrote the address",
         {inFrame, rewritten},
         "https://b.test/after",
         TargetFrame::Sub,
         0},
        {"the same link reported twice is used up at once", {top, top}, "https://a.test/", TargetFrame::Main, 0},
    };
    // The rows are not const because matchLinkClick takes reports out of the deque it is given.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchLinkClick(c.reports, c.uri), c.frame);
        // The count has to be read after the match above, which is what shrinks the deque.
        EXPECT_EQ(c.reports.size(), c.left);
    }
}

// A null features value is a valid report that decodes to no text, and an end report may leave the
// key out. Without "begin" there is no report, even when features are present.
TEST(PageScripts, WindowOpenReportsCarryTheFeaturesText) {
    auto begins = parseWindowOpenMessage(R"({"begin":true,"features":"width=300"})");
    // The assertion stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(begins.has_value());
    EXPECT_TRUE(begins->begins);
    EXPECT_EQ(begins->features, std::optional<std::string>("width=300"));
    auto none = parseWindowOpenMessage(R"({"begin":true,"features":null})");
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->features.has_value());
    auto ends = parseWindowOpenMessage(R"({"begin":false})");
    ASSERT_TRUE(ends.has_value());
    EXPECT_FALSE(ends->begins);
    EXPECT_FALSE(parseWindowOpenMessage(R"({"features":"x"})").has_value());
}

}  // namespace
}  // namespace qb::gtk
