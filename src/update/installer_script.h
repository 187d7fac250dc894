#pragma once

#include <string>
#include <string_view>

namespace qb {

inline constexpr std::string_view kPrepareFailedMessage = "업데이트 준비에 실패했습니다.";
inline constexpr std::string_view kLaunchFailedMessage = "업데이트를 시작하지 못했습니다.";
inline constexpr std::string_view kManualTitle = "새 버전을 열었습니다";
inline constexpr std::string_view kManualText =
    "열린 창에서 「퀼베이」을 응용 프로그램 폴더로 끌어다 놓아 바꿔 주세요.";

// The macOS installer (bash; hdiutil, ditto, open): 657 bytes.
extern const std::string_view kMacInstallerScript;
// The Linux installer (bash; tar, cp): same steps and guarantees.
extern const std::string_view kLinuxInstallerScript;

// The installer this build writes.
std::string_view installerScriptText();

// "qb-update-<uuid>.sh"
std::string installerScriptName(std::string_view uuid);

}  // namespace qb
