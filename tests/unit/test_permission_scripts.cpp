/*
 * Exercises the rules that pair a permission request from the web engine with the page script's
 * report of which origin asked. parsePermissionReport turns JSON into a report,
 * addPermissionReport queues it or, for an end mark, withdraws the queued one with the same id,
 * and takePermissionReport and takeQueryReport remove the oldest match and return its origin. The
 * queue is a plain deque passed to each call, so the order of the calls within a test decides what
 * later steps find. No web view is needed.
 */
#include <gtest/gtest.h>

#include "gtk/permission_scripts.h"

namespace qb::gtk {
namespace {

// Kind, origin and id must all be present as non-empty strings, and "end" must be a boolean if
// given. A query must also name its permission unless it is an end mark, which is matched by id
// alone. Unknown extra keys are ignored, and the origin text "null" is accepted as it stands.
TEST(PermissionScripts, ReportsDecodeOnlyWhenWellFormed) {
    struct Case {
        const char* json;
        // An empty kind marks a row that must be rejected; the other expectations of such a row
        // are not looked at.
        std::optional<ReportedPermission> kind;
        const char* origin;
        bool ends;
        // The default lets rows for reports without a name leave the column out.
        const char* name = "";
    };
    const Case cases[] = {
        {R"({"kind":"notifications","origin":"http://127.0.0.1:8000","id":"a 1"})", ReportedPermission::notifications,
         "http://127.0.0.1:8000", false},
        {R"({"kind":"geolocation","origin":"https://quillbay.kr","id":"b","end":true})",
         ReportedPermission::geolocation, "https://quillbay.kr", true},
        {R"({"kind":"media","origin":"null","id":"c","end":false})", ReportedPermission::media, "null", false},
        {R"({"kind":"clipboard","origin":"https://a.b","id":"d","extra":1})", ReportedPermission::clipboard,
         "https://a.b", false},
        {R"({"kind":"query","origin":"https://a.b","id":"q","name":"geolocation"})", ReportedPermission::query,
         "https://a.b", false, "geolocation"},
        {R"({"kind":"query","origin":"https://a.b","id":"q","end":true})", ReportedPermission::query, "https://a.b",
         true},
        // A query that does not say what it asks about matches no query.
        {R"({"kind":"query","origin":"https://a.b","id":"q"})", std::nullopt, "", false},
        {R"({"kind":"query","origin":"https://a.b","id":"q","name":7})", std::nullopt, "", false},
        {R"({"kind":"camera","origin":"https://quillbay.kr","id":"e"})", std::nullopt, "", false},
        {R"({"kind":"notifications","origin":"https://a.b"})", std::nullopt, "", false},
        {R"({"kind":"notifications","origin":"https://a.b","id":""})", std::nullopt, "", false},
        {R"({"kind":"notifications","origin":"https://a.b","id":"f","end":1})", std::nullopt, "", false},
        {R"({"kind":"notifications","id":"g"})", std::nullopt, "", false},
        {R"({"kind":"notifications","origin":"","id":"h"})", std::nullopt, "", false},
        {R"({"kind":"notifications","origin":7,"id":"i"})", std::nullopt, "", false},
        {R"({"kind":1,"origin":"https://a.b","id":"j"})", std::nullopt, "", false},
        {R"(["notifications","https://a.b"])", std::nullopt, "", false},
        {"", std::nullopt, "", false},
        {"{", std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        const auto report = parsePermissionReport(c.json);
        // Comparing the two has_value results first makes the dereferences of report and c.kind
        // below valid for the rows that get past the next line.
        ASSERT_EQ(report.has_value(), c.kind.has_value()) << c.json;
        if (!report) continue;
        EXPECT_EQ(report->kind, *c.kind) << c.json;
        EXPECT_EQ(report->origin, c.origin);
        EXPECT_EQ(report->ends, c.ends);
        EXPECT_EQ(report->name, c.name);
    }
    // Overlong text is refused even though the JSON is well formed: here a name of 100 characters,
    // and below an origin of 3000. The exact limits are not fixed by these checks.
    EXPECT_FALSE(parsePermissionReport(R"({"kind":"query","id":"x","origin":"https://a.b","name":")" +
                                       std::string(100, 'a') + "\"}"));
    EXPECT_FALSE(parsePermissionReport(R"({"kind":"media","id":"x","origin":")" + std::string(3000, 'a') + "\"}"));
}

// Reports and requests are paired by order, so a call that ends without a request must take its
// own report away. Otherwise the next request would be credited to the wrong origin.
TEST(PermissionScripts, ACallTheEngineAnsweredItselfLeavesNoReport) {
    using R = ReportedPermission;
    std::deque<PermissionReport> reports;
    addPermissionReport(reports, {R::notifications, "https://frame", "1", false});
    addPermissionReport(reports, {R::notifications, "https://top", "2", false});
    // The frame's call ends without a request reaching the app.
    addPermissionReport(reports, {R::notifications, "https://frame", "1", true});
    EXPECT_EQ(takePermissionReport(reports, PermissionKind::notifications), "https://top");
    // An end mark after its request took the report changes nothing.
    addPermissionReport(reports, {R::geolocation, "https://top", "3", false});
    // Id "2" was taken above, so the mark finds nothing to remove and must not be queued itself;
    // the geolocation report remains as the single entry.
    addPermissionReport(reports, {R::notifications, "https://top", "2", true});
    EXPECT_EQ(reports.size(), 1u);
    // The queue is bounded at 16 and drops from the old end. One geolocation report and 40 media
    // reports go in, so the last 16 media reports are left and the geolocation one is gone.
    for (int i = 0; i < 40; ++i) addPermissionReport(reports, {R::media, "https://m", std::to_string(i), false});
    EXPECT_EQ(reports.size(), 16u);
    EXPECT_EQ(takePermissionReport(reports, PermissionKind::geolocation), std::nullopt);
}

// Camera, microphone and both together share the media family, because the report does not say
// which device was asked for. Within a family the oldest report goes first, and reports of other
// families are stepped over and left in place.
TEST(PermissionScripts, ARequestTakesTheOldestReportOfItsFamily) {
    std::deque<PermissionReport> reports = {
        {ReportedPermission::media, "https://a", "1", false},
        {ReportedPermission::notifications, "https://b", "2", false},
        {ReportedPermission::notifications, "https://c", "3", false},
        {ReportedPermission::geolocation, "https://d", "4", false},
    };
    // The steps run against one shared queue, so their order matters: camera finds nothing because
    // cameraAndMicrophone took the single media report just before.
    const std::pair<PermissionKind, std::optional<std::string>> steps[] = {
        {PermissionKind::notifications, "https://b"},  {PermissionKind::cameraAndMicrophone, "https://a"},
        {PermissionKind::camera, std::nullopt},  // used up
        {PermissionKind::notifications, "https://c"},  {PermissionKind::notifications, std::nullopt},
        {PermissionKind::clipboardRead, std::nullopt},  // never reported: nobody can say who asked
        {PermissionKind::geolocation, "https://d"},
    };
    for (const auto& [kind, expected] : steps) EXPECT_EQ(takePermissionReport(reports, kind), expected);
    // Four of the seven steps found a report, which accounts for all four entries.
    EXPECT_TRUE(reports.empty());
}

// Queries are matched by the name they carry and not by family alone. The report named "push" is
// therefore not an answer to a question about "notifications", and it stays queued through all
// four steps.
TEST(PermissionScripts, AQueryTakesTheOldestQueryOfItsName) {
    using R = ReportedPermission;
    std::deque<PermissionReport> reports = {
        {R::query, "https://frame", "1", false, "push"},
        {R::geolocation, "https://a", "2", false},
        {R::query, "https://top", "3", false, "geolocation"},
        {R::query, "https://frame", "4", false, "geolocation"},
    };
    // A request never takes a query's report, nor a query a request's.
    EXPECT_EQ(takePermissionReport(reports, PermissionKind::notifications), std::nullopt);
    const std::pair<const char*, std::optional<std::string>> steps[] = {
        {"geolocation", "https://top"},
        {"notifications", std::nullopt},
        {"geolocation", "https://frame"},
        {"geolocation", std::nullopt},
    };
    for (const auto& [name, expected] : steps) EXPECT_EQ(takeQueryReport(reports, name), expected) << name;
    // The query the engine answered itself ends without being taken.
    addPermissionReport(reports, {R::query, "https://frame", "1", true});
    // The end mark removed the "push" query by its id, so what is left is the geolocation request
    // that no query was allowed to take.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(takePermissionReport(reports, PermissionKind::geolocation), "https://a");
}

// Several kinds can map to one family but each kind has exactly one, which lets
// takePermissionReport look in a single place.
TEST(PermissionScripts, EachKindComesFromOneFamily) {
    const std::pair<PermissionKind, ReportedPermission> cases[] = {
        {PermissionKind::notifications, ReportedPermission::notifications},
        {PermissionKind::geolocation, ReportedPermission::geolocation},
        {PermissionKind::camera, ReportedPermission::media},
        {PermissionKind::microphone, ReportedPermission::media},
        {PermissionKind::cameraAndMicrophone, ReportedPermission::media},
        {PermissionKind::clipboardRead, ReportedPermission::clipboard},
    };
    for (const auto& [kind, family] : cases) EXPECT_EQ(reportedPermission(kind), family);
}

}  // namespace
}  // namespace qb::gtk
