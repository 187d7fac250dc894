// isNewer as a strict order: irreflexive, antisymmetric, transitive.

#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_check.h"
#include "update/version_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string a = input.ConsumeRandomLengthString(64);
    const std::string b = input.ConsumeRandomLengthString(64);
    const std::string c = input.ConsumeRemainingBytesAsString();

    QB_FUZZ_CHECK(!qb::isNewer(a, a));
    QB_FUZZ_CHECK(!(qb::isNewer(a, b) && qb::isNewer(b, a)));
    if (qb::isNewer(a, b) && qb::isNewer(b, c)) QB_FUZZ_CHECK(qb::isNewer(a, c));
    // Versions that neither precede the other are interchangeable against a third.
    if (!qb::isNewer(a, b) && !qb::isNewer(b, a)) {
        QB_FUZZ_CHECK(qb::isNewer(a, c) == qb::isNewer(b, c));
        QB_FUZZ_CHECK(qb::isNewer(c, a) == qb::isNewer(c, b));
    }
    return 0;
}
