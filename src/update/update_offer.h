/*
 * Korean wording for the dialog that offers a new version.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb {

inline constexpr std::string_view kOfferTitle = "새 버전이 있습니다";
// Goes first in the dialog's button list, so kAlertFirstButtonReturn means accepted.
inline constexpr std::string_view kOfferUpdateButton = "업데이트";
inline constexpr std::string_view kOfferLaterButton = "나중에";

std::string offerInformativeText(std::string_view version, const std::optional<std::string>& notes,
                                 std::string_view current);

}  // namespace qb
