// The installer scripts quote every expansion. They are constants, so that is
// checked once; each input then exercises the quoting scanner itself, which
// must end and report only offsets of a '$'.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "support/shell_quoting.h"
#include "update/installer_script.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (std::string_view script : {qb::kMacInstallerScript, qb::kLinuxInstallerScript}) {
        QB_FUZZ_CHECK(qb::testing::unquotedExpansions(script).empty());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    for (const std::size_t offset : qb::testing::unquotedExpansions(script)) {
        QB_FUZZ_CHECK(offset < script.size() && script[offset] == '$');
    }
    return 0;
}
