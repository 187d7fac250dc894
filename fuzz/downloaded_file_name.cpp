// The downloaded image's name from a feed's version: one harmless path component.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "update/downloaded_image.h"
#include "update/update_target.h"

// Takes the input as a version string and builds an image name from it for the macOS and the Linux
// target, then checks every byte and both ends of the name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string kUUID = qb::newUUIDString();
    const std::string_view version(reinterpret_cast<const char*>(data), size);
    for (const qb::UpdateTarget* target : {&qb::kMacUpdateTarget, &qb::kLinuxUpdateTarget}) {
        const std::string name = qb::downloadedFileName(version, kUUID, target->imageExtension);
        QB_FUZZ_CHECK(!name.empty() && name != "." && name != "..");
        for (const char c : name) {
            // Where char is signed, a byte such as 0xC3 would be negative and wrongly fail the
            // 0x20 bound.
            const auto byte = static_cast<unsigned char>(c);
            QB_FUZZ_CHECK(c != '/' && c != '\0' && byte >= 0x20 && byte != 0x7F);
        }
        QB_FUZZ_CHECK(name.starts_with("Quillbay-") && name.ends_with(kUUID + std::string(target->imageExtension)));
    }
    return 0;
}
