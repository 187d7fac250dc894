// The kept answers' file: whatever it holds, reading it gives canonical origins
// only, writing and reading again changes nothing, and no kept answer allows a
// host outside the app's own, whatever a page's report says.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "browser/site_permissions.h"
#include "browser/site_policy.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string asked = input.ConsumeRandomLengthString(128);
    const bool withReport = input.ConsumeBool();
    const std::string reported = input.ConsumeRandomLengthString(128);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const qb::SitePermissionAnswers answers = qb::parseSitePermissions(text);
    for (const auto& [origin, kinds] : answers) {
        const auto url = qb::Url::parse(origin);
        QB_FUZZ_CHECK(url && qb::permissionOrigin(*url) == origin);
        QB_FUZZ_CHECK(!kinds.empty());
    }
    QB_FUZZ_CHECK(qb::parseSitePermissions(qb::formatSitePermissions(answers)) == answers);

    const std::vector<std::string> inApp = {"quillbay.kr"};
    const qb::Url start = *qb::Url::parse("https://quillbay.kr/");
    qb::PermissionRequest request{qb::PermissionKind::notifications, qb::Url::parse(asked)};
    if (withReport) request.reportedOrigin = reported;
    if (qb::decidePermission(request, start, inApp, answers) != qb::PermissionDecision::deny) {
        QB_FUZZ_CHECK(request.origin && qb::isOwnSite(*request.origin, inApp));
        // A report only narrows: whatever it names is one of the app's own hosts.
        const auto reportedURL = withReport ? qb::Url::parse(reported) : std::nullopt;
        QB_FUZZ_CHECK(!withReport || (reportedURL && qb::isOwnSite(*reportedURL, inApp)));
    }
    return 0;
}
