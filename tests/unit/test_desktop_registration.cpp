/*
 * Checks the decisions behind registering the app with the user's desktop. planDesktopRegistration
 * takes plain facts and returns an outcome, the files to write and perhaps a stale entry to
 * remove, so nothing here touches a disk. userDataDirectory gives the place for those files.
 * registeredDesktopEntry rewrites the bundle's entry to name the program by its full path, quoted
 * as execArgument does it, and registeredProgram reads that path back out; the two must stay in
 * step, or the app would no longer know its own entries. needsWrite tells whether a file on disk
 * has to be replaced.
 */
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

// Serves as the icon's file name, the Icon key and the entry's file name. The entry adds its own
// .desktop suffix, hence the doubled ending in the expected paths.
constexpr const char* kId = "kr.quillbay.desktop";

// The entry as shipped: Exec is a bare name and there is no TryExec. Registration changes just
// those two keys, and the other lines, the Korean name included, must come through as they are.
constexpr const char* kBundleEntry =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Quillbay\n"
    "Name[ko]=퀼베이\n"
    "Exec=quillbay\n"
    "Icon=kr.quillbay.desktop\n"
    "Terminal=false\n";

// A starting point that does register. Tests change the facts under study and leave the rest, so a
// different outcome comes from that change.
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
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(DesktopRegistrationFacts&);
    DesktopRegistrationOutcome outcome;
};

// GoogleTest finds this by argument type and prints the case's name; otherwise a failure would
// show the struct's raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class RegistrationOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(RegistrationOutcome, DecidesWhetherToRegister) {
    DesktopRegistrationFacts facts = unpackedRelease();
    GetParam().change(facts);
    const DesktopRegistrationPlan plan = planDesktopRegistration(facts);
    EXPECT_EQ(plan.outcome, GetParam().outcome);
    // Files are planned for Register and for no other outcome.
    EXPECT_EQ(plan.files.empty(), GetParam().outcome != DesktopRegistrationOutcome::Register);
}

using O = DesktopRegistrationOutcome;
// The name function at the end feeds GoogleTest, which accepts only letters, digits and
// underscores and needs each name to be unique. A percent sign alone still registers, because the
// entry then starts the program through env. With an equals sign as well it cannot: env would take
// an argument like /home/a=100%/... for a variable to set.
INSTANTIATE_TEST_SUITE_P(
    Table, RegistrationOutcome,
    ::testing::Values(
        OutcomeCase{"unpacked_release", [](DesktopRegistrationFacts&) {}, O::Register},
        OutcomeCase{"only_data_home",
                    [](DesktopRegistrationFacts& f) {
                        // Replaces the whole environment, so HOME is gone: an absolute
                        // XDG_DATA_HOME is enough by itself.
                        f.environment = {{"XDG_DATA_HOME", "/d"}};
                    },
                    O::Register},
        OutcomeCase{"korean_folder_with_blanks",
                    [](DesktopRegistrationFacts& f) { f.bundlePath = "/home/user/내 앱/Quillbay.app"; }, O::Register},
        OutcomeCase{"package_mark", [](DesktopRegistrationFacts& f) { f.installedByPackage = true; },
                    O::InstalledByPackage},
        OutcomeCase{"package_mark_wins_over_build_tree",
                    [](DesktopRegistrationFacts& f) {
                        // Both marks are set, so this row fixes the order of the two checks.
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
                        // Relative values count as unset, and with both of them unusable there is
                        // nowhere to write.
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
                    O::UnrepresentablePath},
        OutcomeCase{"percent_in_path", [](DesktopRegistrationFacts& f) { f.bundlePath = "/home/100%/Quillbay.app"; },
                    O::Register},
        OutcomeCase{"percent_and_equals_in_path",
                    [](DesktopRegistrationFacts& f) { f.bundlePath = "/home/a=100%/Quillbay.app"; },
                    O::UnrepresentablePath}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopRegistrationPlan, CopiesTheApplicationsIconsThenWritesTheEntry) {
    DesktopRegistrationFacts facts = unpackedRelease();
    // The slash at the end of this path and of the bundle path must not turn into a double slash
    // in the plan.
    facts.environment = {{"HOME", "/home/user"}, {"XDG_DATA_HOME", "/data/"}};
    facts.bundlePath = "/opt/apps/Quillbay.app/";
    // An icon is taken when it lies in an apps directory under a size and is named by the
    // application id plus an image suffix. Two of these six pass. The others fail by name, by
    // leaving the icon directory, by category and by an extra suffix.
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
    // Each file has a target, a source to copy and a text to write. Icons have a source and no
    // text, the entry a text and no source. The order is the plan's own: scalable was listed first
    // but comes after 16x16, and the entry follows the icons it refers to.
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
    // Empty when the environment gives no usable directory.
    std::optional<std::string> directory;
};

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.directory.value_or("(none)"); }

class UserDataDirectory : public ::testing::TestWithParam<DataCase> {};

TEST_P(UserDataDirectory, FollowsTheBaseDirectoryRules) {
    EXPECT_EQ(userDataDirectory(GetParam().environment), GetParam().directory);
}

// An absolute XDG_DATA_HOME wins; an empty or relative one falls back to HOME. Slashes at the end
// are dropped before anything is added, so a HOME of "/" gives /.local/share and not
// //.local/share.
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

// Two layers of escaping meet here. Inside quotes, a double quote, backtick, dollar sign or
// backslash gets a backslash; then the file format doubles every backslash. So one backslash in
// the path becomes two and then four in the file, and a quote ends up behind two. Blanks,
// apostrophes, tildes and parentheses need the quotes but no backslash. A percent sign is doubled
// and does not call for quotes by itself.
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
    // Empty when the path cannot be written into an entry or the entry has no main group.
    std::optional<std::string> registered;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class RegisteredEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(RegisteredEntry, NamesTheExecutableByItsAbsolutePath) {
    EXPECT_EQ(registeredDesktopEntry(GetParam().bundleEntry, GetParam().executable), GetParam().registered);
}

// Exec is replaced where it stands and TryExec follows it; an old TryExec is dropped, and a
// missing Exec is added at the end of the main group. TryExec is a plain string, not a command
// line: it gets no quotes and no doubled percent, and a backslash becomes two there against four
// in Exec. A last line without a newline gains one. Control characters and malformed UTF-8,
// including overlong forms and surrogates, give no entry at all.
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
        // GLib finds the program only as written, before %% becomes %: env stands first.
        EntryCase{"percent_in_path", "[Desktop Entry]\nExec=q\n", "/a/100%/q",
                  "[Desktop Entry]\nExec=/usr/bin/env /a/100%%/q\nTryExec=/a/100%/q\n"},
        EntryCase{"percent_and_blank_in_path", "[Desktop Entry]\nExec=q\n", "/a b/100%/q",
                  "[Desktop Entry]\nExec=/usr/bin/env \"/a b/100%%/q\"\nTryExec=/a b/100%/q\n"},
        EntryCase{"percent_and_equals_in_path", kBundleEntry, "/a=b/100%/q", std::nullopt},
        EntryCase{"tab_in_path", kBundleEntry, "/a\tb/q", std::nullopt},
        EntryCase{"overlong_utf8", kBundleEntry, "/a\xC0\xAF/q", std::nullopt},
        EntryCase{"surrogate_utf8", kBundleEntry, "/a\xED\xA0\x80/q", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// What registration wrote, recognised again; anything else is not ours.
TEST(RegisteredProgram, KnowsOnlyTheEntriesRegistrationWrites) {
    // A round trip through writing and reading. The paths cover each way of writing Exec: plain,
    // quoted, escaped, and started through env because of a percent sign. A change to the writer
    // that the reader does not follow fails here.
    for (const char* program : {"/home/u/Apps/Quillbay.app/quillbay", "/home/u/내 앱/Quillbay.app/quillbay",
                                "/a/100%/q", "/a b/100%/q", "/a\\b/q", "/a\"$`b/q"}) {
        SCOPED_TRACE(program);
        const std::optional<std::string> entry = registeredDesktopEntry(kBundleEntry, program);
        ASSERT_TRUE(entry);
        EXPECT_EQ(registeredProgram(*entry, kId), program);
    }
    // To be recognised, the main group must hold this app's icon and an absolute TryExec, with an
    // Exec that starts that same program and nothing more. Each row breaks one of these
    // conditions. The escape row uses \s for a blank, which the format allows, but registration
    // writes a blank as itself.
    const std::pair<const char*, const char*> others[] = {
        {"the bundle's own entry", kBundleEntry},
        {"exec of another program", "[Desktop Entry]\nExec=/usr/bin/other\nTryExec=/opt/q\nIcon=kr.quillbay.desktop\n"},
        {"exec with arguments", "[Desktop Entry]\nExec=/opt/q %U\nTryExec=/opt/q\nIcon=kr.quillbay.desktop\n"},
        {"no TryExec", "[Desktop Entry]\nExec=/opt/q\nIcon=kr.quillbay.desktop\n"},
        {"relative program", "[Desktop Entry]\nExec=q\nTryExec=q\nIcon=kr.quillbay.desktop\n"},
        {"keys of another group",
         "[Desktop Entry]\nIcon=kr.quillbay.desktop\n[Desktop Action x]\nExec=/opt/q\nTryExec=/opt/q\n"},
        {"an escape registration never writes",
         "[Desktop Entry]\nExec=/opt/\\sq\nTryExec=/opt/\\sq\nIcon=kr.quillbay.desktop\n"},
        {"another app's icon", "[Desktop Entry]\nExec=/opt/q\nTryExec=/opt/q\nIcon=org.example.other\n"},
        {"no icon", "[Desktop Entry]\nExec=/opt/q\nTryExec=/opt/q\n"},
    };
    for (const auto& [name, entry] : others) {
        EXPECT_EQ(registeredProgram(entry, kId), std::nullopt) << name;
    }
}

// Started from the package, the app removes the entry a deleted release left in the user's
// launcher, which would hide the package's own; nothing else.
TEST(DesktopRegistrationPlan, APackageInstallRemovesOnlyTheEntryOfARegisteredReleaseThatIsGone) {
    // Built by the real writer, so that it is recognised as an entry registration made.
    const std::string stale = *registeredDesktopEntry(kBundleEntry, "/home/user/Apps/Quillbay.app/quillbay");
    struct Case {
        const char* name;
        bool package;
        std::optional<std::string> userEntry;
        // Whether the program named by the user's entry is still on disk; the plan is told this as
        // a fact and does not look for itself.
        bool programExists;
        bool removes;
    };
    // Removal needs three things at once: a package install, an entry that registration wrote, and
    // a program that is gone. The user's own entry also names a missing program, but it has no
    // Icon key and so is left alone.
    const Case cases[] = {
        {"the release is gone", true, stale, false, true},
        {"the release is still there", true, stale, true, false},
        {"an entry the user made", true, std::string("[Desktop Entry]\nExec=/opt/q\nTryExec=/opt/q\n"), false, false},
        {"no user entry", true, std::nullopt, false, false},
        {"an unpacked release rewrites the entry itself", false, stale, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopRegistrationFacts facts = unpackedRelease();
        facts.installedByPackage = c.package;
        facts.userEntry = c.userEntry;
        facts.userEntryProgramExists = c.programExists;
        const DesktopRegistrationPlan plan = planDesktopRegistration(facts);
        // No XDG_DATA_HOME is set, so the path is built from HOME.
        EXPECT_EQ(plan.staleEntry, c.removes ? std::optional<std::string>(
                                                   "/home/user/.local/share/applications/kr.quillbay.desktop.desktop")
                                             : std::nullopt);
    }
    // Everything else calls for removal here, but without a data directory there is no path to
    // name.
    DesktopRegistrationFacts noHome = unpackedRelease();
    noHome.installedByPackage = true;
    noHome.environment.clear();
    noHome.userEntry = stale;
    noHome.userEntryProgramExists = false;
    EXPECT_EQ(planDesktopRegistration(noHome).staleEntry, std::nullopt);
}

// The comparison is exact, so a missing newline at the end is enough for a write. A missing file
// differs from an empty one: when the wanted text is empty, the first must still be created and
// the second is left as it is.
TEST(NeedsWrite, OnlyWhenMissingOrDifferent) {
    EXPECT_TRUE(needsWrite(std::nullopt, ""));
    EXPECT_TRUE(needsWrite(std::string("Exec=/old/quillbay\n"), "Exec=/new/quillbay\n"));
    EXPECT_TRUE(needsWrite(std::string("same"), "same\n"));
    EXPECT_FALSE(needsWrite(std::string("same\n"), "same\n"));
    EXPECT_FALSE(needsWrite(std::string(), ""));
}

}  // namespace
}  // namespace qb
