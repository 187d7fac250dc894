/*
 * Checks the strict Base64 decoder and the step that turns key text and an optional signature into
 * a requirement. signatureRequirement reports separately whether a signature is required, the
 * decoded key and the decoded signature. Unusable input leaves its decoded value unset while
 * required stays true, so a broken key is not mistaken for no key.
 */
#include <gtest/gtest.h>

#include <string>

#include "update/release_signature.h"

namespace qb {
namespace {

TEST(ReleaseSignature, Base64DecodesOnlyCanonicalText) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // The spare bits before the padding must be zero: g is 32, or 100000, with its low four bits
    // clear, so Zg== passes, while h is 33, or 100001, and Zh== is refused. The last row is eight
    // bytes long, so it fails on its non-ASCII bytes and not on its length.
    const Case cases[] = {
        {"", std::string()},
        {"Zg==", std::string("f")},
        {"Zm8=", std::string("fo")},
        {"Zm9v", std::string("foo")},
        {"Zm9vYmFy", std::string("foobar")},
        {"+/+/", std::string("\xfb\xff\xbf")},
        {"AA==", std::string(1, '\0')},
        {"Zg", std::nullopt},        // padding missing
        {"Zg=", std::nullopt},       // length not a multiple of four
        {"Zh==", std::nullopt},      // bits under the padding
        {"Zm9=", std::nullopt},      // bits under the padding
        {"Z===", std::nullopt},      // three pads
        {"=Zg=", std::nullopt},      // padding first
        {"Zg==Zg==", std::nullopt},  // padding in the middle
        {"Zm9v\n", std::nullopt},    // blanks
        {"Zm 9v", std::nullopt},
        {"Zm-_", std::nullopt},  // the URL alphabet
        {"Zm9v\xC3\xA9==", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeBase64(c.text), c.bytes) << '"' << c.text << '"';
    }
}

TEST(ReleaseSignature, RequirementFollowsTheConfiguredKey) {
    // 43 characters carry 258 bits, which is 32 bytes and two spare bits; the 86 below carry 516,
    // which is 64 bytes and four spare.
    const std::string key(43, 'A');
    const std::string keyText = key + "=";                          // 32 zero bytes
    const std::string signatureText = std::string(86, 'A') + "==";  // 64 zero bytes

    const SignatureRequirement none = signatureRequirement("", signatureText);
    EXPECT_FALSE(none.required);

    const SignatureRequirement both = signatureRequirement(keyText, signatureText);
    EXPECT_TRUE(both.required);
    EXPECT_EQ(both.publicKey, std::string(32, '\0'));
    EXPECT_EQ(both.signature, std::string(64, '\0'));

    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> signature;
        bool keyUsable;
        bool signatureUsable;
    };
    // The wrong-length rows swap the two valid texts, so both decode as Base64 and fail on size
    // alone: 32 bytes for a signature, 64 for a key.
    const Case cases[] = {
        {"no signature", keyText, std::nullopt, true, false},
        {"signature not base64", keyText, std::string("not base64!"), true, false},
        {"signature of the wrong length", keyText, keyText, true, false},
        {"key of the wrong length", signatureText, signatureText, false, true},
        {"key not base64", "???", signatureText, false, true},
    };
    for (const Case& c : cases) {
        const SignatureRequirement requirement = signatureRequirement(c.key, c.signature);
        EXPECT_TRUE(requirement.required) << c.name;
        EXPECT_EQ(requirement.publicKey.has_value(), c.keyUsable) << c.name;
        EXPECT_EQ(requirement.signature.has_value(), c.signatureUsable) << c.name;
    }
}

}  // namespace
}  // namespace qb
