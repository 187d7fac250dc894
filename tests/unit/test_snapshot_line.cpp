/*
 * The line under test joins an evaluation's result and error behind a fixed prefix, and two delay
 * constants are pinned with it.
 */
#include <gtest/gtest.h>

#include "app/snapshot_line.h"

namespace qb {
namespace {

TEST(SnapshotLine, ResultThenSpaceThenErrorThenLineFeed) {
    struct Case {
        std::optional<std::string> result, error;
        const char* line;
    };
    // A missing result prints nil, while an empty one prints nothing and leaves two spaces. The
    // space before the error stays even without an error.
    const Case cases[] = {
        {"퀼베이", std::nullopt, "EVAL: 퀼베이 \n"},
        {"42", std::nullopt, "EVAL: 42 \n"},
        {"", std::nullopt, "EVAL:  \n"},
        {std::nullopt, std::nullopt, "EVAL: nil \n"},
        {std::nullopt, "ReferenceError: nope", "EVAL: nil ReferenceError: nope\n"},
        {"partial", "boom", "EVAL: partial boom\n"},
        {"two\nlines", std::nullopt, "EVAL: two\nlines \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluationLine(c.result, c.error), c.line);
    EXPECT_EQ(kEvaluationDelay, 5.0);
    EXPECT_EQ(kSnapshotDelay, 8.0);
}

}  // namespace
}  // namespace qb
