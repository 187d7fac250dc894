/*
 * Checks two forms of one redirect rule: mayRedirect judges a single hop between two schemes, and
 * redirectSchemes gives the comma-separated schemes allowed from a starting one. The two tables
 * must change together, or they could disagree.
 */
#include <gtest/gtest.h>

#include "update/redirect_policy.h"

namespace qb {
namespace {

TEST(RedirectPolicy, OnlyOnToTheWebAndNeverDownFromHttps) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    // Schemes match whole and regardless of case: shttp and https: are refused although they
    // contain https, and HTTPS to http is still a downgrade.
    const Case cases[] = {
        {"https", "https", true},   {"https", "http", false},  {"HTTPS", "http", false}, {"https", "HTTP", false},
        {"HTTPS", "HttpS", true},   {"http", "https", true},   {"http", "http", true},   {"http", "file", false},
        {"https", "file", false},   {"http", "ftp", false},    {"http", "", false},      {"file", "file", false},
        {"https", "https:", false}, {"https", "shttp", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mayRedirect(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
    }
}

TEST(RedirectPolicy, TheTransferLibraryIsGivenTheSameRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"https", "https"}, {"HTTPS", "https"}, {"http", "http,https"}, {"Http", "http,https"}, {"file", "http,https"},
    };
    for (const auto& [from, schemes] : cases) {
        EXPECT_EQ(redirectSchemes(from), schemes) << from;
    }
}

}  // namespace
}  // namespace qb
