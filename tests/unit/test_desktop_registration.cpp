#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "app/desktop_registration.h"

namespace qb {
namespace {

using ::testing::ElementsAre;

constexpr const char* kId = "kr.quillbay.desktop";

constexpr const char* kBundleEntry =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Quillbay\n"
    "Name[ko]=퀼베이\n"
    "Exec=quillbay\n"
    "Icon=kr.quillbay.desktop\n"
    "Terminal=false\n";

DesktopRegistrationFacts unpackedRelease() {
    DesktopRegistrationFacts facts;
    facts.bundlePath = "/home/user/Applications/Quillbay.app";
    facts.executableName = "quillbay";
    facts.applicationId = kId;
    facts.environment = {{"HOME", "/home/user"}};
    facts.bundleEntry = kBundleEntry;
    facts.bundleIcons = {"48x48/apps/kr.quillbay.desktop.png", "scalable/apps/kr.quillbay.desktop.svg"};
    return facts;
}

struct OutcomeCase {
    const char* name;
    void (*change)(DesktopRegistrationFacts&);
    DesktopRegistrationOutcome outcome;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class RegistrationOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(RegistrationOutcome, DecidesWhetherToRegister) {
    DesktopRegistrationFacts facts = unpackedRelease();
    GetParam().change(facts);
    const DesktopRegistrationPlan plan = planDesktopRegistration(facts);
    EXPECT_EQ(plan.outcome, GetParam().outcome);
    EXPECT_EQ(plan.files.empty(), GetParam().outcome != DesktopRegistrationOutcome::Register);
}

using O = DesktopRegistrationOutcome;
INSTANTIATE_TEST_SUITE_P(
    Table, RegistrationOutcome,
    ::testing::Values(
        OutcomeCase{"unpacked_release", [](DesktopRegistrationFacts&) {}, O::Register},
        OutcomeCase{"only_data_home",
                    [](DesktopRegistrationFacts& f) {
                        f.environment = {{"XDG_DATA_HOME", "/d"}};
                    },
                    O::Register},
        OutcomeCase{"korean_folder_with_blanks",
                    [](DesktopRegistrationFacts& f) { f.bundlePath = "/home/user/내 앱/Quillbay.app"; }, O::Register},
        OutcomeCase{"package_mark", [](DesktopRegistrationFacts& f) { f.installedByPackage = true; },
                    O::InstalledByPackage},
        OutcomeCase{"package_mark_wins_over_build_tree",
                    [](DesktopRegistrationFacts& f) {
                        f.installedByPackage = true;
                        f.bundleInBuildTree = true;
                    },
                    O::InstalledByPackage},
        OutcomeCase{"build_tree", [](DesktopRegistrationFacts& f) { f.bundleInBuildTree = true; }, O::FromBuildTree},
        OutcomeCase{"bundle_without_entry", [](DesktopRegistrationFacts& f) { f.bundleEntry.reset(); },
                    O::NoBundleEntry},
        OutcomeCase{"entry_without_main_group",
                    [](DesktopRegistrationFacts& f) { f.bundleEntry = "[Desktop Action x]\nExec=y\n"; },
                    O::NoBundleEntry},
        OutcomeCase{"no_home", [](DesktopRegistrationFacts& f) { f.environment.clear(); }, O::NoDataDirectory},
        OutcomeCase{"relative_home_and_data_home",
                    [](DesktopRegistrationFacts& f) {
                        f.environment = {{"HOME", "u"}, {"XDG_DATA_HOME", "d"}};
                    },
                    O::NoDataDirectory},
        OutcomeCase{"newline_in_path", [](DesktopRegistrationFacts& f) { f.bundlePath = "/home/a\nb/Quillbay.app"; },
                    O::UnrepresentablePath},
        OutcomeCase{"path_not_utf8", [](DesktopRegistrationFacts& f) { f.bundlePath = "/home/\xC3\x28/Quillbay.app"; },
                    O::UnrepresentablePath},
        OutcomeCase{"relative_bundle_path", [](DesktopRegistrationFacts& f) { f.bundlePath = "Quillbay.app"; },
                    O::UnrepresentablePath},
        OutcomeCase{"executable_name_with_slash", [](DesktopRegistrationFacts& f) { f.executableName = "../quillbay"; },
                    O::UnrepresentablePath}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopRegistrationPlan, CopiesTheApplicationsIconsThenWritesTheEntry) {
    DesktopRegistrationFacts facts = unpackedRelease();
    facts.environment = {{"HOME", "/home/user"}, {"XDG_DATA_HOME", "/data/"}};
    facts.bundlePath = "/opt/apps/Quillbay.app/";
    facts.bundleIcons = {
        "scalable/apps/kr.quillbay.desktop.svg",
        "16x16/apps/kr.quillbay.desktop.png",
        "16x16/apps/other.png",
        "../apps/kr.quillbay.desktop.png",
        "16x16/mimetypes/kr.quillbay.desktop.png",
        "16x16/apps/kr.quillbay.desktop.png.bak",
    };
    const DesktopRegistrationPlan plan = planDesktopRegistration(facts);
    ASSERT_EQ(plan.outcome, DesktopRegistrationOutcome::Register);
    EXPECT_EQ(plan.iconThemeDirectory, "/data/icons/hicolor");
    const std::string bundleIcons = "/opt/apps/Quillbay.app/share/icons/hicolor/";
    EXPECT_THAT(plan.files, ElementsAre(RegistrationFile{"/data/icons/hicolor/16x16/apps/kr.quillbay.desktop.png",
                                                         bundleIcons + "16x16/apps/kr.quillbay.desktop.png", ""},
                                        RegistrationFile{"/data/icons/hicolor/scalable/apps/kr.quillbay.desktop.svg",
                                                         bundleIcons + "scalable/apps/kr.quillbay.desktop.svg", ""},
                                        RegistrationFile{
                                            "/data/applications/kr.quillbay.desktop.desktop", "",
                                            *registeredDesktopEntry(kBundleEntry, "/opt/apps/Quillbay.app/quillbay")}));
}

struct DataCase {
    std::map<std::string, std::string> environment;
    std::optional<std::string> directory;
};

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.directory.value_or("(none)"); }

class UserDataDirectory : public ::testing::TestWithParam<DataCase> {};

TEST_P(UserDataDirectory, FollowsTheBaseDirectoryRules) {
    EXPECT_EQ(userDataDirectory(GetParam().environment), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserDataDirectory,
    ::testing::Values(DataCase{{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/x/data"}}, "/x/data"},
                      DataCase{{{"HOME", "/home/u"}}, "/home/u/.local/share"},
                      DataCase{{{"HOME", "/home/u/"}, {"XDG_DATA_HOME", ""}}, "/home/u/.local/share"},
                      DataCase{{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "relative/data"}}, "/home/u/.local/share"},
                      DataCase{{{"XDG_DATA_HOME", "/x/data//"}}, "/x/data"}, DataCase{{{"HOME", "/"}}, "/.local/share"},
                      DataCase{{{"HOME", ""}}, std::nullopt}, DataCase{{}, std::nullopt}));

struct ExecCase {
    const char* path;
    const char* argument;  // as it stands in the file
};

void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.path; }

class ExecArgument : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecArgument, QuotesAndEscapesAsDesktopEntriesRequire) {
    EXPECT_EQ(execArgument(GetParam().path), GetParam().argument);
}

INSTANTIATE_TEST_SUITE_P(Table, ExecArgument,
                         ::testing::Values(ExecCase{"/home/u/Quillbay.app/quillbay", "/home/u/Quillbay.app/quillbay"},
                                           ExecCase{"/home/u/내 앱/quillbay", "\"/home/u/내 앱/quillbay\""},
                                           ExecCase{"/a/100%/quillbay", "/a/100%%/quillbay"},
                                           ExecCase{"/a b/100%/quillbay", "\"/a b/100%%/quillbay\""},
                                           ExecCase{"/a\"b/quillbay", "\"/a\\\\\"b/quillbay\""},
                                           ExecCase{"/a$b`c/quillbay", "\"/a\\\\$b\\\\`c/quillbay\""},
                                           ExecCase{"/a\\b/quillbay", "\"/a\\\\\\\\b/quillbay\""},
                                           ExecCase{"/it's/quillbay", "\"/it's/quillbay\""},
                                           ExecCase{"/a~b/(c)/quillbay", "\"/a~b/(c)/quillbay\""}));

struct EntryCase {
    const char* name;
    const char* bundleEntry;
    const char* executable;
    std::optional<std::string> registered;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class RegisteredEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(RegisteredEntry, NamesTheExecutableByItsAbsolutePath) {
    EXPECT_EQ(registeredDesktopEntry(GetParam().bundleEntry, GetParam().executable), GetParam().registered);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegisteredEntry,
    ::testing::Values(
        EntryCase{"bundle_entry", kBundleEntry, "/home/u/Apps/Quillbay.app/quillbay",
                  "[Desktop Entry]\nType=Application\nName=Quillbay\nName[ko]=퀼베이\n"
                  "Exec=/home/u/Apps/Quillbay.app/quillbay\nTryExec=/home/u/Apps/Quillbay.app/quillbay\n"
                  "Icon=kr.quillbay.desktop\nTerminal=false\n"},
        EntryCase{"old_try_exec_and_spaced_key", "[Desktop Entry]\nTryExec=old\nExec = old %U\nName=Q", "/a b/q",
                  "[Desktop Entry]\nExec=\"/a b/q\"\nTryExec=/a b/q\nName=Q\n"},
        EntryCase{"backslash_in_try_exec", "[Desktop Entry]\nExec=q\n", "/a\\b/q",
                  "[Desktop Entry]\nExec=\"/a\\\\\\\\b/q\"\nTryExec=/a\\\\b/q\n"},
        EntryCase{"other_groups_untouched", "# c\n[Desktop Entry]\nName=Q\n[Desktop Action new]\nExec=quillbay --new\n",
                  "/q",
                  "# c\n[Desktop Entry]\nName=Q\nExec=/q\nTryExec=/q\n[Desktop Action new]\nExec=quillbay --new\n"},
        EntryCase{"no_exec_key", "[Desktop Entry]\nName=Q\n", "/q", "[Desktop Entry]\nName=Q\nExec=/q\nTryExec=/q\n"},
        EntryCase{"no_main_group", "Name=Q\nExec=q\n", "/q", std::nullopt},
        EntryCase{"tab_in_path", kBundleEntry, "/a\tb/q", std::nullopt},
        EntryCase{"overlong_utf8", kBundleEntry, "/a\xC0\xAF/q", std::nullopt},
        EntryCase{"surrogate_utf8", kBundleEntry, "/a\xED\xA0\x80/q", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NeedsWrite, OnlyWhenMissingOrDifferent) {
    EXPECT_TRUE(needsWrite(std::nullopt, ""));
    EXPECT_TRUE(needsWrite(std::string("Exec=/old/quillbay\n"), "Exec=/new/quillbay\n"));
    EXPECT_TRUE(needsWrite(std::string("same"), "same\n"));
    EXPECT_FALSE(needsWrite(std::string("same\n"), "same\n"));
    EXPECT_FALSE(needsWrite(std::string(), ""));
}

}  // namespace
}  // namespace qb
