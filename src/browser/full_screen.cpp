/*
 * Picks the hint by how full screen was entered; only a page element's mentions Esc.
 */
#include "browser/full_screen.h"

namespace qb {

std::string_view fullScreenHint(FullScreenKind kind) {
    switch (kind) {
    case FullScreenKind::window: return "F11 키를 누르면 전체 화면에서 나갑니다";
    case FullScreenKind::pageElement: return "F11 또는 Esc 키를 누르면 전체 화면에서 나갑니다";
    }
    return "";
}

}  // namespace qb
