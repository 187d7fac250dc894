// Url parsing, strict and engine-reported, and file URLs built from paths.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_text.h"
#include "platform/url.h"

namespace {

// Gives the input to the strict and the lenient parser, and to fromFilePath when it starts with a
// slash. Each resulting Url passes through checkParsed, which parses its text strictly again, so
// lenient and file results must be strictly valid too.
void checkParsed(const qb::Url& url) {
    const std::optional<qb::Url> again = qb::Url::parse(url.absoluteString());
    QB_FUZZ_CHECK(again && again->absoluteString() == url.absoluteString());
    const std::optional<std::string> host = url.host();
    // A missing host is nullopt, never an empty string.
    QB_FUZZ_CHECK(!host || !host->empty());
    (void)url.scheme();
    (void)url.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<qb::Url> strict = qb::Url::parse(text);
    if (strict) {
        QB_FUZZ_CHECK(strict->absoluteString() == text);
        checkParsed(*strict);
    }

    const std::optional<qb::Url> lenient = qb::Url::parseEncodingInvalidCharacters(text);
    if (strict) QB_FUZZ_CHECK(lenient && *lenient == *strict);
    if (lenient) {
        checkParsed(*lenient);
        // Only encodes: the address still means the same bytes.
        QB_FUZZ_CHECK(qb::fuzz::percentDecoded(lenient->absoluteString()) == qb::fuzz::percentDecoded(text));
        // Encoding must settle after one pass: a %20 may not become %2520.
        const std::optional<qb::Url> twice = qb::Url::parseEncodingInvalidCharacters(lenient->absoluteString());
        QB_FUZZ_CHECK(twice && *twice == *lenient);
    }

    if (text.starts_with('/')) {
        const std::optional<qb::Url> file = qb::Url::fromFilePath(text);
        // The path must come back byte for byte, so a literal percent sign in "/a%20b" has to
        // survive.
        QB_FUZZ_CHECK(file && file->scheme() == "file" && !file->host() && file->path() == text);
        checkParsed(*file);
    }
    return 0;
}
