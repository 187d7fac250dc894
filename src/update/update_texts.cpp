#include "update/update_texts.h"

#include <algorithm>

namespace qb {

std::string shownVersion(std::string_view version) {
    constexpr std::size_t kLongest = 64;
    if (version.size() <= kLongest) return std::string(version);
    std::size_t end = kLongest;
    // Back off continuation bytes so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(version[end]) & 0xC0) == 0x80) --end;
    return std::string(version.substr(0, end)) + "\u2026";
}

std::string shownNotes(std::string_view notes) {
    const std::size_t scanned = std::min(notes.size(), kMaxShownNotesBytes);
    std::size_t end = scanned;
    std::size_t lines = 1;
    // Line breaks as the toolkit's text layout counts them: LF, CR, CR LF,
    // and the Unicode line and paragraph separators.
    for (std::size_t i = 0; i < scanned; ++i) {
        const char c = notes[i];
        const bool crlf = c == '\r' && i + 1 < notes.size() && notes[i + 1] == '\n';
        const bool separator = notes.substr(i, 3) == "\u2028" || notes.substr(i, 3) == "\u2029";
        if ((c == '\n' || c == '\r' || separator) && ++lines > kMaxShownNotesLines) {
            end = i;
            break;
        }
        if (crlf) ++i;
    }
    if (end == notes.size()) return std::string(notes);
    // Back off continuation bytes so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(notes[end]) & 0xC0) == 0x80) --end;
    return std::string(notes.substr(0, end)) + "\u2026";
}

std::string upToDateText(std::string_view current) {
    std::string text = "퀼베이 ";
    text.append(current).append(" — 지금 쓰고 계신 버전이 가장 최신입니다.");
    return text;
}

namespace {

// "퀼베이 <version> (지금 <current>)", the notes, then the closing sentence.
std::string offerText(std::string_view version, const std::optional<std::string>& notes, std::string_view current,
                      std::string_view closing) {
    std::string text = "퀼베이 ";
    text.append(shownVersion(version)).append(" (지금 ").append(current).append(")");
    // Notes of blanks only still count: they are shown exactly as received.
    if (notes && !notes->empty()) text.append("\n\n").append(shownNotes(*notes));
    text.append("\n\n").append(closing);
    return text;
}

}  // namespace

std::string offerInformativeText(std::string_view version, const std::optional<std::string>& notes,
                                 std::string_view current) {
    return offerText(version, notes, current,
                     "업데이트하면 앱이 잠깐 닫혔다가 다시 열립니다. 로그인은 그대로 유지됩니다.");
}

std::string packageOfferText(std::string_view version, const std::optional<std::string>& notes,
                             std::string_view current) {
    return offerText(version, notes, current,
                     "이 퀼베이는 패키지로 설치되어 있어 앱이 직접 바꾸지 않습니다. "
                     "시스템의 소프트웨어 관리 도구로 업데이트하거나 내려받기 페이지에서 새 버전을 받아 주세요.");
}

std::string linuxManualText(std::string_view archiveName, std::string_view bundlePath) {
    std::string text = "받은 파일이 있는 폴더를 열었습니다(파일 이름: ";
    text.append(archiveName).append("). 퀼베이를 닫은 뒤 압축을 풀고, ");
    if (bundlePath.empty()) {
        text.append("나온 Quillbay.app 폴더 안의 quillbay를 실행해 주세요.");
    } else {
        text.append("나온 Quillbay.app 폴더로 지금 쓰고 계신 폴더(").append(bundlePath).append(")를 바꿔 주세요.");
    }
    return text;
}

std::string progressText(std::string_view version) {
    std::string text = "퀼베이 ";
    text.append(shownVersion(version)).append(" 받는 중\u2026");
    return text;
}

}  // namespace qb
