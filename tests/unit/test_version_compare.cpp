/*
 * Pins down how isNewer(a, b) orders dotted version strings, first with tables of pairs and their
 * expected answers, then with a sweep over a list of versions. The rows expect pieces to be
 * compared as numbers from left to right, with missing trailing pieces counting as 0 and a
 * malformed piece worth 0 instead of failing the call. The tables fix exact answers; the sweep
 * needs none and checks only that the ordering does not contradict itself.
 */
#include <gtest/gtest.h>

#include "update/version_compare.h"

namespace qb {
namespace {

struct VersionCase {
    const char* a;
    const char* b;
    bool newer;
};

TEST(VersionCompare, WorkedExamples) {
    // A suffix makes its whole piece 0: 1.2.3-beta compares as 1.2.0, so it is not newer than
    // 1.2.2. Empty pieces are dropped, not read as 0: 1..2 compares as 1.2 and beats 1.1, where
    // 1.0.2 would lose.
    const VersionCase cases[] = {
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"10", "9", true},
        {"1.0", "1.0", false},
        {"1.0", "1.0.0", false},
        {"1.0.0", "1.0", false},
        {"1.0.1", "1.0", true},
        {"2", "1.9.9", true},
        {"1.2a", "1.2", false},
        {"1.2", "1.2a", true},
        {"1.2.3-beta", "1.2.2", false},
        {"v2.0", "1.0", false},
        {"2.0", "v1.0", true},
        {"1..2", "1.1", true},
        {".5", "0.4", true},
        {"01.2", "1.2", false},
        {"+1.3", "1.2", true},
        {"1", "1.-1", true},
        {"1.-1", "1", false},
        {"1.2 ", "1.1", false},
        {"100000000000000000000", "1", false},
        {"1", "0", true},
        {"", "0", false},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(isNewer(c.a, c.b), c.newer) << '"' << c.a << "\" than \"" << c.b << '"';
    }
}

TEST(VersionCompare, PiecesAndLimits) {
    // A piece has to fit a signed 64-bit integer, both limits included. Past either end it is
    // worth 0 and is not clamped, so -9223372036854775809 is newer than -1. A space also spoils
    // its piece: "1 .2" compares as 0.2.
    const VersionCase cases[] = {
        {"", "", false},
        {".", "..", false},
        {"1.", "1", false},
        {"1...", ".1.", false},
        {"1.0.0", "1", false},
        {"1", "1.0.0", false},
        {"1.2.3rc1", "1.2.2", false},
        {"1.2.1", "1.2.3-beta", true},
        {"0.0.1", "0", true},
        {"-1", "", false},
        {"", "-1", true},
        {"007", "7", false},
        {"-0", "0", false},
        {"+", "0", false},
        {"-", "0", false},
        {"+-1", "0", false},  // one sign at most: worth 0
        {"--1", "-2", true},  // worth 0, above -2
        {" 1", "0", false},
        {"1 .2", "0.2", false},
        {"\xEF\xBC\x91", "0", false},  // full-width one
        {"9223372036854775807", "9223372036854775806", true},
        {"9223372036854775808", "1", false},  // one past the largest: worth 0
        {"-9223372036854775808", "-9223372036854775807", false},
        {"-9223372036854775807", "-9223372036854775808", true},
        {"-9223372036854775809", "-1", true},  // too small: worth 0
        {"18446744073709551616", "0", false},
        {"99999999999999999999999", "0", false},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(isNewer(c.a, c.b), c.newer) << '"' << c.a << "\" than \"" << c.b << '"';
    }
}

// Never newer than itself, and of two versions at most one is newer.
TEST(VersionCompare, AntisymmetricAndIrreflexive) {
    const char* versions[] = {"",
                              "0",
                              "1",
                              "1.0",
                              "1.0.1",
                              "1.10",
                              "1.9",
                              "v1",
                              "1.-1",
                              "+2",
                              "2.0.0.0.1",
                              "9223372036854775807",
                              "-9223372036854775808",
                              "1..2",
                              "1.2 "};
    for (const char* a : versions) {
        EXPECT_FALSE(isNewer(a, a)) << a;
        for (const char* b : versions) {
            // Equal spellings such as 1 and 1.0 answer false both ways, so only a double true is
            // an error.
            EXPECT_FALSE(isNewer(a, b) && isNewer(b, a)) << a << " / " << b;
        }
    }
}

}  // namespace
}  // namespace qb
