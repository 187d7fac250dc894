/*
 * The decoder under test turns a JSON body into an UpdateFeed or into nothing, with no partial
 * result in between. Each case pairs a body with the feed expected from it, built by a small
 * helper so that absent fields can be left out. Unknown members are skipped, but a known member of
 * the wrong type rejects the whole feed. The last test then picks one target's asset out of a
 * decoded feed.
 */
#include <gtest/gtest.h>

#include "update/update_feed.h"

namespace qb {
namespace {

// The decoder hands a digest through as text without checking its form: cases below also accept
// "AB" and an empty string.
const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

struct FeedCase {
    const char* name;
    std::string body;
    std::optional<UpdateFeed> feed;  // nothing: a decode error
};

// Arguments are positional in the order version, notes, mac, windows, linux, so a Linux asset
// needs three empty arguments after the version. An empty brace means absent, while "" means
// present but empty, and the comparison tells them apart. The last parameter is not called plain
// linux because GNU dialects predefine that word as a macro.
UpdateFeed feed(std::string version, std::optional<std::string> notes = std::nullopt,
                std::optional<Asset> mac = std::nullopt, std::optional<Asset> windows = std::nullopt,
                std::optional<Asset> linuxAsset = std::nullopt) {
    return UpdateFeed{std::move(version), std::move(notes), std::move(mac), std::move(windows), std::move(linuxAsset)};
}

TEST(UpdateFeed, DecodesStrictly) {
    // Null is accepted for the optional members and means absent, but version and an asset's url
    // must be strings. Keys are case sensitive: SHA256 is skipped as unknown, leaving the digest
    // absent, and Version does not count as version. Nesting is bounded, so 100000 open brackets
    // are rejected, while 1000 of them inside a string are plain text and decode. An asset for one
    // platform that is malformed fails the feed even when the mac entry is good.
    const FeedCase cases[] = {
        {"full example",
         R"({"version":"2.1.0","notes":"고친 것들","mac":{"url":"https://h.test/Q.dmg","sha256":")" + kDigest +
             R"("},"windows":{"url":"https://h.test/Q.exe","sha256":null}})",
         feed("2.1.0", "고친 것들", Asset{"https://h.test/Q.dmg", kDigest}, Asset{"https://h.test/Q.exe", {}})},
        {"version alone", R"({"version":"1.0"})", feed("1.0")},
        {"signature", R"({"version":"1","linux":{"url":"u","signature":"c2ln"}})",
         feed("1", {}, {}, {}, Asset{"u", {}, "c2ln"})},
        {"signature not text", R"({"version":"1","linux":{"url":"u","signature":1}})", std::nullopt},
        {"nesting within the bound", R"({"version":"1","x":[[[{"a":[1]}]]]})", feed("1")},
        {"nesting far beyond any feed",
         "{\"version\":\"1\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}", std::nullopt},
        // Read as ending at its escaped quote, the string would swallow the brackets after it.
        {"nesting beyond the bound after an escaped quote",
         "{\"version\":\"1\",\"x\":\"\\\"\",\"y\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
         std::nullopt},
        {"brackets inside strings do not count", "{\"version\":\"" + std::string(1000, '[') + "\\\"{\"}",
         feed(std::string(1000, '[') + "\"{")},
        {"empty version and url", R"({"version":"","mac":{"url":""}})", feed("", {}, Asset{"", {}})},
        {"extra members ignored", R"({"version":"1","x":[1,2],"mac":{"url":"u","size":3,"SHA256":"zz"}})",
         feed("1", {}, Asset{"u", {}})},
        {"null notes", R"({"version":"1","notes":null})", feed("1")},
        {"empty notes kept", R"({"version":"1","notes":""})", feed("1", "")},
        {"null mac", R"({"version":"1","mac":null})", feed("1")},
        {"empty sha256 kept", R"({"version":"1","mac":{"url":"u","sha256":""}})", feed("1", {}, Asset{"u", ""})},
        {"escapes resolved", R"({"version":"1.\u0032","notes":"a\nb \"q\" \uD55C"})", feed("1.2", "a\nb \"q\" 한")},
        {"blanks untouched", R"(  {"version":" 1.0 "}  )", feed(" 1.0 ")},
        {"linux asset", R"({"version":"3","linux":{"url":"https://h.test/Q.tar.gz","sha256":"AB"}})",
         feed("3", {}, {}, {}, Asset{"https://h.test/Q.tar.gz", "AB"})},
        {"null linux", R"({"version":"3","linux":null})", feed("3")},
        // Decode errors.
        {"empty body", "", std::nullopt},
        {"not json", "version: 1", std::nullopt},
        {"truncated", R"({"version":"1")", std::nullopt},
        {"trailing garbage", R"({"version":"1"} x)", std::nullopt},
        {"top-level array", R"([{"version":"1"}])", std::nullopt},
        {"top-level string", R"("1.0")", std::nullopt},
        {"top-level null", "null", std::nullopt},
        {"missing version", R"({"notes":"x"})", std::nullopt},
        {"capitalised key", R"({"Version":"1.0"})", std::nullopt},
        {"numeric version", R"({"version":1.2})", std::nullopt},
        {"null version", R"({"version":null})", std::nullopt},
        {"boolean version", R"({"version":true})", std::nullopt},
        {"numeric notes", R"({"version":"1","notes":5})", std::nullopt},
        {"mac as string", R"({"version":"1","mac":"https://h.test/Q.dmg"})", std::nullopt},
        {"mac without url", R"({"version":"1","mac":{}})", std::nullopt},
        {"mac url null", R"({"version":"1","mac":{"url":null}})", std::nullopt},
        {"mac url number", R"({"version":"1","mac":{"url":7}})", std::nullopt},
        {"mac sha256 number", R"({"version":"1","mac":{"url":"u","sha256":12}})", std::nullopt},
        {"windows malformed", R"({"version":"1","mac":{"url":"u"},"windows":"x"})", std::nullopt},
        {"windows without url", R"({"version":"1","mac":{"url":"u"},"windows":{"sha256":"a"}})", std::nullopt},
        {"linux malformed", R"({"version":"1","mac":{"url":"u"},"linux":[]})", std::nullopt},
        {"invalid utf-8", "{\"version\":\"1\xff\"}", std::nullopt},
        {"comment", R"({"version":"1" /* no */})", std::nullopt},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are optionals, so a single comparison covers decode errors as well as every
        // field of a decoded feed.
        EXPECT_EQ(decodeUpdateFeed(c.body), c.feed);
    }
}

// Each target reads only its own member and there is no fallback: a feed with just a mac asset
// gives the Linux target nothing. The three URLs differ so that a mix-up between the members would
// show.
TEST(UpdateFeed, TargetAssetIsTheTargetsOwn) {
    const UpdateFeed both = feed("1", {}, Asset{"mac-url", {}}, Asset{"win-url", {}}, Asset{"linux-url", {}});
    const UpdateFeed macOnly = feed("1", {}, Asset{"mac-url", {}});
    EXPECT_EQ(targetAsset(both, kMacUpdateTarget)->url, "mac-url");
    EXPECT_TRUE(targetAsset(macOnly, kMacUpdateTarget).has_value());
    EXPECT_EQ(targetAsset(both, kLinuxUpdateTarget)->url, "linux-url");
    EXPECT_FALSE(targetAsset(macOnly, kLinuxUpdateTarget).has_value());
}

}  // namespace
}  // namespace qb
