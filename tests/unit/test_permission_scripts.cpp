#include <gtest/gtest.h>

#include "platform/gtk/permission_scripts.h"

namespace qb::gtk {
namespace {

TEST(PermissionScripts, ReportsDecodeOnlyWhenWellFormed) {
    struct Case {
        const char* json;
        std::optional<ReportedPermission> kind;
        const char* origin;
    };
    const Case cases[] = {
        {R"({"kind":"notifications","origin":"http://127.0.0.1:8000"})", ReportedPermission::notifications,
         "http://127.0.0.1:8000"},
        {R"({"kind":"geolocation","origin":"https://quillbay.kr"})", ReportedPermission::geolocation,
         "https://quillbay.kr"},
        {R"({"kind":"media","origin":"null"})", ReportedPermission::media, "null"},
        {R"({"kind":"clipboard","origin":"https://a.b","extra":1})", ReportedPermission::clipboard, "https://a.b"},
        {R"({"kind":"camera","origin":"https://quillbay.kr"})", std::nullopt, ""},
        {R"({"kind":"notifications"})", std::nullopt, ""},
        {R"({"kind":"notifications","origin":""})", std::nullopt, ""},
        {R"({"kind":"notifications","origin":7})", std::nullopt, ""},
        {R"({"kind":1,"origin":"https://a.b"})", std::nullopt, ""},
        {R"(["notifications","https://a.b"])", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"{", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto report = parsePermissionReport(c.json);
        ASSERT_EQ(report.has_value(), c.kind.has_value()) << c.json;
        if (!report) continue;
        EXPECT_EQ(report->kind, *c.kind) << c.json;
        EXPECT_EQ(report->origin, c.origin);
    }
    EXPECT_FALSE(parsePermissionReport(R"({"kind":"media","origin":")" + std::string(3000, 'a') + "\"}"));
}

TEST(PermissionScripts, ARequestTakesTheOldestReportOfItsFamily) {
    std::deque<PermissionReport> reports = {
        {ReportedPermission::media, "https://a"},
        {ReportedPermission::notifications, "https://b"},
        {ReportedPermission::notifications, "https://c"},
        {ReportedPermission::geolocation, "https://d"},
    };
    const std::pair<PermissionKind, std::optional<std::string>> steps[] = {
        {PermissionKind::notifications, "https://b"},  {PermissionKind::cameraAndMicrophone, "https://a"},
        {PermissionKind::camera, std::nullopt},  // used up
        {PermissionKind::notifications, "https://c"},  {PermissionKind::notifications, std::nullopt},
        {PermissionKind::clipboardRead, std::nullopt},  // never reported: nobody can say who asked
        {PermissionKind::geolocation, "https://d"},
    };
    for (const auto& [kind, expected] : steps) EXPECT_EQ(takePermissionReport(reports, kind), expected);
    EXPECT_TRUE(reports.empty());
}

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
