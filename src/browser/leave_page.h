#pragma once

// The question a page that asks before it is left gets: on its own window,
// before a navigation, the close of a popup or a quit.

#include <string_view>

#include "platform/types.h"

namespace qb {

inline constexpr std::string_view kLeavePageMessage = "이 페이지에서 나가시겠습니까?";
inline constexpr std::string_view kLeavePageInformative = "변경한 내용이 저장되지 않을 수 있습니다.";
inline constexpr std::string_view kLeaveButton = "나가기";
inline constexpr std::string_view kStayButton = "머무르기";

// 나가기 first (the action, on the right), 머무르기 second (on the left, the
// default for Return, and what Escape or closing the dialog answers).
Alert leavePageAlert();

// Only the leave button leaves; every other end of the dialog stays.
bool leavesPage(const AlertResult& result);

}  // namespace qb
