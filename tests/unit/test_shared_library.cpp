/*
 * These tests bind functions from a shared library by name and read back the error text, covering
 * a found name, a missing name and a library that does not open.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "posix/shared_library.h"

namespace qb {
namespace {

TEST(SharedLibrary, BindsFunctionsOfAnOpenedLibrary) {
    SharedLibrary library("libc.so.6");
    decltype(&std::strlen) length = nullptr;
    ASSERT_TRUE(library.bind("strlen", length));
    // strlen counts bytes: three Hangul syllables of three UTF-8 bytes each give 9.
    EXPECT_EQ(length("퀼베이"), 9u);
    EXPECT_EQ(library.error(), "");
}

TEST(SharedLibrary, NamesTheMissingFunction) {
    SharedLibrary library("libc.so.6");
    void (*missing)() = nullptr;
    decltype(&std::strlen) length = nullptr;
    EXPECT_FALSE(library.bind("qb_no_such_function", missing));
    EXPECT_EQ(missing, nullptr);
    // The first failure is the one reported.
    EXPECT_TRUE(library.bind("strlen", length));
    // The bind of strlen that succeeded in between must not clear the stored error.
    EXPECT_EQ(library.error(), "libc.so.6 has no qb_no_such_function");
}

TEST(SharedLibrary, ALibraryThatDoesNotOpenBindsNothing) {
    SharedLibrary library("libqb-no-such-library.so.1");
    decltype(&std::strlen) length = nullptr;
    EXPECT_FALSE(library.bind("strlen", length));
    EXPECT_EQ(length, nullptr);
    EXPECT_NE(library.error().find("libqb-no-such-library.so.1"), std::string::npos) << library.error();
}

}  // namespace
}  // namespace qb
