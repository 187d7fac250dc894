#include "update/update_texts.h"

namespace qb {

std::string upToDateText(std::string_view current) {
    std::string text = "퀼베이 ";
    text.append(current).append(" — 지금 쓰고 계신 버전이 가장 최신입니다.");
    return text;
}

std::string offerInformativeText(std::string_view version, const std::optional<std::string>& notes,
                                 std::string_view current) {
    std::string text = "퀼베이 ";
    text.append(version).append(" (지금 ").append(current).append(")");
    // Notes of blanks only still count: they are shown exactly as received.
    if (notes && !notes->empty()) text.append("\n\n").append(*notes);
    text.append("\n\n업데이트하면 앱이 잠깐 닫혔다가 다시 열립니다. 로그인은 그대로 유지됩니다.");
    return text;
}

std::string progressText(std::string_view version) {
    std::string text = "퀼베이 ";
    text.append(version).append(" 받는 중\u2026");
    return text;
}

}  // namespace qb
