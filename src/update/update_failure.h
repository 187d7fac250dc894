/*
 * The Korean title and button labels that Updater::fail puts in its alert.
 */
#pragma once

#include <string_view>

namespace qb {

inline constexpr std::string_view kFailureTitle = "업데이트하지 못했습니다";
inline constexpr std::string_view kOpenInsteadButton = "직접 받기";
inline constexpr std::string_view kCloseButton = "닫기";

}  // namespace qb
