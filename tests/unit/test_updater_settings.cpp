/*
 * Checks how the updater's settings are worked out from an environment map and bundle values
 * handed in as arguments, so nothing depends on the process that runs the tests. Most tests walk a
 * table of inputs, including missing, empty and wrongly typed ones, and expect a fallback or an
 * absent result instead of an error. The last one also covers the text format that remembers a
 * manually installed release from one launch to the next.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "update/updater_settings.h"

namespace qb {
namespace {

constexpr const char* kDefault = "https://service.test/download/desktop/version.json";

TEST(UpdaterSettings, FeedURLFirstSourceThatParses) {
    struct Case {
        const char* name;
        Environment environment;
        std::optional<PlistValue> plist;
        const char* feed;
    };
    const Case cases[] = {
        {"nothing set", {}, std::nullopt, kDefault},
        {"environment wins",
         {{"QB_UPDATE_FEED", "http://127.0.0.1:8000/feed.json"}},
         PlistValue{std::string("https://plist.test/f.json")},
         "http://127.0.0.1:8000/feed.json"},
        {"file URL used as is", {{"QB_UPDATE_FEED", "file:///tmp/feed.json"}}, std::nullopt, "file:///tmp/feed.json"},
        {"relative reference parses", {{"QB_UPDATE_FEED", "feed.json"}}, std::nullopt, "feed.json"},
        {"empty environment falls through to plist",
         {{"QB_UPDATE_FEED", ""}},
         PlistValue{std::string("https://plist.test/f.json")},
         "https://plist.test/f.json"},
        {"unparsable environment falls through", {{"QB_UPDATE_FEED", "http://bad host/"}}, std::nullopt, kDefault},
        {"other variables ignored",
         {{"QB_UPDATE_FEEDS", "https://x.test/"}, {"qb_update_feed", "https://y.test/"}},
         std::nullopt,
         kDefault},
        {"plist string", {}, PlistValue{std::string("https://plist.test/f.json")}, "https://plist.test/f.json"},
        {"plist number", {}, PlistValue{std::int64_t{3}}, kDefault},
        {"plist boolean", {}, PlistValue{false}, kDefault},
        {"plist dictionary", {}, PlistValue{PlistOther{}}, kDefault},
        {"plist string that does not parse", {}, PlistValue{std::string("not a url at all")}, kDefault},
        {"plist empty string", {}, PlistValue{std::string("")}, kDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveFeedURL(c.environment, c.plist, kDefault).absoluteString(), c.feed);
    }
}

TEST(UpdaterSettings, AutoAcceptOnlyForExactlyOne) {
    struct Case {
        std::optional<std::string> value;  // nothing: unset
        bool autoAccept;
    };
    // The value is compared as a whole string, with no trimming and no conversion to a number, so
    // "01", " 1" and "1\n" all leave automatic acceptance off. The last row is a digit one from
    // another script, which is a different character.
    const Case cases[] = {
        {"1", true},   {std::nullopt, false}, {"", false},    {"0", false},   {"01", false}, {" 1", false},
        {"1 ", false}, {"true", false},       {"yes", false}, {"1\n", false}, {"١", false},
    };
    for (const Case& c : cases) {
        // The unrelated variable keeps the unset case from being just an empty map.
        Environment environment{{"PATH", "/usr/bin"}};
        if (c.value) environment["QB_UPDATE_AUTO"] = *c.value;
        EXPECT_EQ(resolveAutoAccept(environment), c.autoAccept) << c.value.value_or("(unset)");
    }
}

TEST(UpdaterSettings, CurrentVersionIsAStringOrZero) {
    struct Case {
        std::optional<PlistValue> value;
        const char* current;
    };
    // A string is passed on untouched, even when it is empty or starts with a space. Everything
    // else gives "0", so the integer 2 does not become "2".
    const Case cases[] = {
        {PlistValue{std::string("1.3.0")}, "1.3.0"},
        {PlistValue{std::string(" 2.0 beta")}, " 2.0 beta"},
        {PlistValue{std::string("")}, ""},
        {std::nullopt, "0"},
        {PlistValue{std::int64_t{2}}, "0"},
        {PlistValue{2.5}, "0"},
        {PlistValue{true}, "0"},
        {PlistValue{PlistOther{}}, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveCurrentVersion(c.value), c.current);
}

TEST(UpdaterSettings, FailedUpdateIsReadFromWhatTheScriptSays) {
    using Reason = FailedUpdate::Reason;
    struct Case {
        std::optional<std::string> word;  // QB_UPDATE_FAILED
        std::optional<Reason> reason;     // nothing: no failure to report
    };
    // Any set value counts as a failure: an unknown word and an empty one are both reported as
    // unreadable. Only an unset variable means that there is nothing to report.
    const Case cases[] = {
        {"unreadable", Reason::unreadable}, {"mismatch", Reason::mismatch},        {"swap", Reason::swap},
        {"nospace", Reason::noSpace},       {"something new", Reason::unreadable}, {"", Reason::unreadable},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.value_or("(unset)"));
        // The version is present in every case, so the last row shows that a version alone does
        // not make a failure.
        Environment environment{{"QB_UPDATE_FAILED_VERSION", "2.0.0"}};
        if (c.word) environment["QB_UPDATE_FAILED"] = *c.word;
        const std::optional<FailedUpdate> failed = resolveFailedUpdate(environment);
        // Has to be an assertion: once both sides agree, c.reason can be dereferenced whenever
        // failed holds a value.
        ASSERT_EQ(failed.has_value(), c.reason.has_value());
        if (!failed) continue;
        EXPECT_EQ(failed->reason, *c.reason);
        EXPECT_EQ(failed->version, "2.0.0");
    }
}

TEST(UpdaterSettings, ManualUpdateStateLivesInTheStateFolder) {
    EXPECT_EQ(manualUpdateStatePath({{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}), "/s/quillbay/manual-update");
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules require, and HOME is
    // used instead.
    EXPECT_EQ(manualUpdateStatePath({{"XDG_STATE_HOME", "rel"}, {"HOME", "/h"}}),
              "/h/.local/state/quillbay/manual-update");
    EXPECT_EQ(manualUpdateStatePath({{"HOME", "/h"}}), "/h/.local/state/quillbay/manual-update");
    // An empty HOME counts as unset, otherwise the path would start at the root folder.
    EXPECT_EQ(manualUpdateStatePath({{"HOME", ""}}), std::nullopt);
    EXPECT_EQ(manualUpdateStatePath({}), std::nullopt);

    const ManualUpdate update{"2.0.0", "/tmp/Quillbay-2.0.0-X.tar.gz"};
    EXPECT_EQ(parseManualUpdate(formatManualUpdate(update)), update);
    // Only a non-empty version and an absolute path, each ended by a newline and followed by
    // nothing, are accepted. "2.0.0\n/tmp/a" lacks its last newline, as a file cut short in
    // writing would, and is refused.
    for (const char* text : {"", "2.0.0", "2.0.0\n/tmp/a", "\n/tmp/a\n", "2.0.0\nrelative\n", "2.0.0\n/a\n/b\n"}) {
        EXPECT_EQ(parseManualUpdate(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace qb
