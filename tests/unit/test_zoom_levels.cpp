/*
 * Checks that page zoom is remembered per host and survives a restart through a small JSON file.
 * The first tests cover the free functions: the host a URL is filed under, the file's path taken
 * from the environment, and the conversion between levels and text. The ZoomStoreTest cases then
 * drive ZoomStore over a fake file manager, which records atomic writes and can make them fail. A
 * level of 1.0 is the reset level: it is what an unknown host gets, and it is not stored.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/zoom_levels.h"
#include "browser/zoom_store.h"
#include "support/fake_platform.h"

namespace qb {
namespace {

TEST(ZoomLevels, KeptUnderTheHostOfWebPagesOnly) {
    struct Case {
        const char* url;  // nullptr: the view has no address
        std::optional<std::string> host;
    };
    // Scheme, user, port, path and letter case do not count towards the key, but a subdomain does.
    // Schemes without a web host, such as file: and data:, give no key at all.
    const Case cases[] = {
        {"https://quillbay.kr/feed?x#y", "quillbay.kr"},
        {"http://QuillBay.KR:8080/", "quillbay.kr"},
        {"https://m.quillbay.kr/", "m.quillbay.kr"},
        {"https://user:pw@pay.example/", "pay.example"},
        {"http://127.0.0.1:9000/page2.html", "127.0.0.1"},
        {"http://[::1]:9000/", "[::1]"},
        {"about:blank", std::nullopt},
        {"data:text/html,x", std::nullopt},
        {"file:///tmp/x.html", std::nullopt},
        {"/relative", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url ? c.url : "(none)");
        EXPECT_EQ(zoomHost(c.url ? Url::parse(c.url) : std::nullopt), c.host);
    }
}

TEST(ZoomLevels, FileSitsBesideTheOtherKeptFiles) {
    using Env = std::map<std::string, std::string>;
    // A relative XDG_DATA_HOME is passed over in favour of HOME, and an empty HOME counts as
    // unset, which leaves no path.
    const std::pair<Env, std::optional<std::string>> cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/quillbay/zoom-levels.json"},
        {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.local/share/quillbay/zoom-levels.json"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/quillbay/zoom-levels.json"},
        {{{"HOME", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [env, expected] : cases) EXPECT_EQ(zoomLevelsPath(env), expected);
}

TEST(ZoomLevels, TextRoundTrips) {
    // EXPECT_EQ compares the doubles exactly, so the text has to carry enough digits for values
    // like 1.1 to read back as the same double.
    const ZoomLevels levels{{"quillbay.kr", 1.5}, {"127.0.0.1", 0.5}, {"[::1]", 3.0}, {"pay.example", 1.1}};
    const std::string text = formatZoomLevels(levels);
    EXPECT_EQ(parseZoomLevels(text), levels);
    EXPECT_EQ(parseZoomLevels(formatZoomLevels({})), ZoomLevels{});
    // Repeated steps keep their exact value.
    EXPECT_EQ(parseZoomLevels(formatZoomLevels({{"a.kr", 1.2000000000000002}})).at("a.kr"), 1.2000000000000002);
}

TEST(ZoomLevels, DamagedTextReadsAsEmptyAndStrangeEntriesAreSkipped) {
    // Valid JSON that is not an object reads as empty too, and a missing closing brace loses even
    // the entry that is complete before it.
    const char* empty[] = {
        "", "{", "null", "[]", "1.5", "\"quillbay.kr\"", "{\"quillbay.kr\": 1.5", "\xff\xfe{}",
    };
    for (const char* text : empty) EXPECT_EQ(parseZoomLevels(text), ZoomLevels{}) << text;

    // An entry survives only if its key has the form zoomHost gives (lower case, no port, path or
    // user, IPv6 in brackets) and its value is a number from 0.5 to 3 other than 1.0. Values
    // outside are dropped, not clamped: 5 does not become 3. One bad entry leaves its neighbours
    // intact.
    const ZoomLevels kept = parseZoomLevels(R"({
        "quillbay.kr": 1.5,
        "Upper.KR": 1.5,
        "a.kr/path": 1.5,
        "user@a.kr": 1.5,
        "a.kr:8080": 1.5,
        "": 1.5,
        "::1": 1.5,
        "[::1]": 2,
        "text.kr": "1.5",
        "bool.kr": true,
        "null.kr": null,
        "object.kr": {"level": 1.5},
        "small.kr": 0.3,
        "large.kr": 5,
        "negative.kr": -1.5,
        "reset.kr": 1.0,
        "edge-low.kr": 0.5,
        "edge-high.kr": 3
    })");
    const ZoomLevels expected{{"quillbay.kr", 1.5}, {"[::1]", 2.0}, {"edge-low.kr", 0.5}, {"edge-high.kr", 3.0}};
    EXPECT_EQ(kept, expected);
}

class ZoomStoreTest : public ::testing::Test {
protected:
    // Has to stay declared before path, whose initializer reads files.tempDir; members are
    // initialized in declaration order.
    fake::FakeFileManager files;
    std::string path = files.tempDir + "/data/quillbay/zoom-levels.json";
    static std::optional<Url> page(const char* url) { return Url::parse(url); }
};

TEST_F(ZoomStoreTest, RemembersPerHostAcrossRunsAndForgetsAtTheResetLevel) {
    {
        ZoomStore store(files, path);
        EXPECT_EQ(store.levelFor(page("https://quillbay.kr/")), 1.0);
        store.remember(page("https://quillbay.kr/feed"), 1.5);
        store.remember(page("https://pay.example/checkout"), 0.8);
        EXPECT_EQ(store.levelFor(page("http://quillbay.kr/other")), 1.5);
        EXPECT_EQ(store.levelFor(page("https://m.quillbay.kr/")), 1.0);
        // Two changes, two writes, counted while the store is still alive: saving does not wait
        // for its destruction.
        EXPECT_EQ(files.atomicWrites.size(), 2u);
    }
    ZoomStore again(files, path);
    EXPECT_EQ(again.levels(), (ZoomLevels{{"quillbay.kr", 1.5}, {"pay.example", 0.8}}));
    // The reset level forgets the host's; steps that come back to it do too.
    again.remember(page("https://quillbay.kr/"), 1.0);
    again.remember(page("https://pay.example/"), 0.8 + 0.1 + 0.1);
    EXPECT_EQ(again.levels(), ZoomLevels{});
    // A third store reads the file afresh, which shows that the entries were removed there and not
    // just in memory.
    EXPECT_EQ(ZoomStore(files, path).levels(), ZoomLevels{});
}

TEST_F(ZoomStoreTest, KeepsNothingForPagesWithoutAHostOrLevelsOutOfRange) {
    ZoomStore store(files, path);
    store.remember(page("about:blank"), 1.5);
    store.remember(std::nullopt, 1.5);
    store.remember(page("https://quillbay.kr/"), 3.5);
    // NaN compares false with everything, so a test for "below the minimum or above the maximum"
    // alone would let it through.
    store.remember(page("https://quillbay.kr/"), std::numeric_limits<double>::quiet_NaN());
    // Forgetting what is not kept writes nothing either.
    store.remember(page("https://quillbay.kr/"), 1.0);
    EXPECT_EQ(store.levels(), ZoomLevels{});
    EXPECT_TRUE(files.atomicWrites.empty());
    EXPECT_EQ(store.levelFor(page("about:blank")), 1.0);
}

TEST_F(ZoomStoreTest, ADamagedFileReadsAsEmptyAndAFailedWriteKeepsTheRunsLevels) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    files.writeFile(path, "{\"quillbay.kr\": 1.5,");
    ZoomStore store(files, path);
    EXPECT_EQ(store.levels(), ZoomLevels{});

    files.failAtomicWrites = true;
    store.remember(page("https://quillbay.kr/"), 2.0);
    EXPECT_EQ(store.levelFor(page("https://quillbay.kr/")), 2.0);
    // The failed write leaves the old text byte for byte, damaged as it is, while the new level
    // stays in use in memory.
    EXPECT_EQ(files.contentsAtPath(path), std::optional<std::string>("{\"quillbay.kr\": 1.5,"));
}

TEST_F(ZoomStoreTest, WithoutAPathTheLevelsLastForTheRun) {
    // No path is what zoomLevelsPath gives when the environment names no usable directory; the
    // store then works from memory alone.
    ZoomStore store(files, std::nullopt);
    store.remember(page("https://quillbay.kr/"), 1.5);
    EXPECT_EQ(store.levelFor(page("https://quillbay.kr/")), 1.5);
    EXPECT_TRUE(files.atomicWrites.empty());
}

}  // namespace
}  // namespace qb
