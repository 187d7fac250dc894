/*
 * The scanner under test returns the byte offset of the dollar sign of each shell expansion left
 * outside double quotes. A table of small scripts pins which forms it reports, and the same
 * scanner is then run over both installer scripts, which must give an empty list.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "support/shell_quoting.h"
#include "update/installer_script.h"

namespace qb::testing {
namespace {

TEST(ShellQuoting, InstallerScriptsQuoteEveryExpansion) {
    for (std::string_view script : {kMacInstallerScript, kLinuxInstallerScript}) {
        EXPECT_EQ(unquotedExpansions(script), std::vector<std::size_t>{}) << script;
    }
}

TEST(ShellQuoting, FindsExactlyTheUnquotedExpansions) {
    struct Case {
        std::string_view script;
        std::vector<std::size_t> offsets;
    };
    // An unquoted command substitution is not reported itself, but its inside is scanned afresh,
    // even within quotes: in the seq loop the result is 17, the offset of $N, not 9. Arithmetic,
    // comments, single quotes and a lone dollar sign give nothing.
    const Case cases[] = {
        {R"sh(rm -rf $DEST)sh", {7}},
        {R"sh(rm -rf "$DEST" $1 $@ $* $? $#)sh", {15, 18, 21, 24, 27}},
        {R"sh(cp ${SRC}/x "${DEST:-/tmp}")sh", {3}},
        {R"sh(echo '$single' \$escaped "\"$inner")sh", {}},
        {R"sh(# $comment
echo x#$notcomment)sh",
         {18}},
        {R"sh(for i in $(seq 1 $N); do :; done)sh", {17}},
        {R"sh(X="$(ls -d "$MNT"/*.app $Y)"; Z=$((i + $j)))sh", {24}},
        {R"sh(SRC="$(ls -d "$MNT"/*.app | head -1)"; echo $SRC)sh", {44}},
        {R"sh(echo "a" $ "b" $)sh", {}},
        {R"sh(echo "$(echo "$(echo $deep)")")sh", {21}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unquotedExpansions(c.script), c.offsets) << c.script;
    }
}

}  // namespace
}  // namespace qb::testing
