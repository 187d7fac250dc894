/*
 * Decides which entries a context menu shows for what was clicked, and gives their labels. Entries
 * are first collected in groups, from the most particular target to the most general, then
 * flattened with a separator between neighbours. No group is ever added empty, so separators never
 * double up or stand at either end.
 */
#include "browser/context_menu.h"

#include "browser/hand_off_policy.h"

namespace qb {

std::vector<ContextMenuEntry> contextMenuEntries(const ContextMenuHit& hit) {
    using enum ContextMenuEntry;
    std::vector<std::vector<ContextMenuEntry>> groups;
    // One identical entry per guess, so 3 guesses give three in a row.
    if (hit.spellingGuesses > 0) groups.emplace_back(hit.spellingGuesses, spellingGuess);
    // Either 0 or 1; compared again below to tell whether anything besides guesses was added.
    const std::size_t guessGroups = groups.size();
    if (hit.link) {
        std::vector<ContextMenuEntry> link;
        if (hit.linkOpensInBrowser) link.push_back(openLinkInBrowser);
        link.push_back(copyLinkAddress);
        groups.push_back(std::move(link));
    }
    if (hit.image) groups.push_back({copyImage, saveImage});
    // An editable hit already offers copy, so the selection case applies only outside editable
    // content.
    if (hit.editable) {
        groups.push_back({undo});
        groups.push_back({cut, copy, paste});
        groups.push_back({selectAll});
    } else if (hit.selection) {
        groups.push_back({copy});
    }
    // The page's own entries only where nothing more particular was hit.
    if (groups.size() == guessGroups) {
        std::vector<ContextMenuEntry> page;
        if (hit.canGoBack) page.push_back(back);
        if (hit.canGoForward) page.push_back(forward);
        // Added unconditionally, which keeps this group from being empty when there is no history.
        page.push_back(reload);
        groups.push_back(std::move(page));
    }
    std::vector<ContextMenuEntry> entries;
    for (const auto& group : groups) {
        if (!entries.empty()) entries.push_back(separator);
        entries.insert(entries.end(), group.begin(), group.end());
    }
    return entries;
}

bool linkOpensInBrowser(const Url& url) { return handOffKind(url) == HandOffKind::withoutAsking; }

const char* contextMenuLabel(ContextMenuEntry entry) {
    switch (entry) {
    case ContextMenuEntry::openLinkInBrowser: return "브라우저에서 링크 열기";
    case ContextMenuEntry::copyLinkAddress: return "링크 주소 복사";
    case ContextMenuEntry::copyImage: return "이미지 복사";
    case ContextMenuEntry::saveImage: return "이미지 저장";
    case ContextMenuEntry::undo: return "실행 취소";
    case ContextMenuEntry::cut: return "오려두기";
    case ContextMenuEntry::copy: return "복사하기";
    case ContextMenuEntry::paste: return "붙여넣기";
    case ContextMenuEntry::selectAll: return "전체 선택";
    case ContextMenuEntry::back: return "뒤로";
    case ContextMenuEntry::forward: return "앞으로";
    case ContextMenuEntry::reload: return "새로고침";
    // Neither has a fixed label, so both fall through to the empty string.
    case ContextMenuEntry::spellingGuess:
    case ContextMenuEntry::separator: break;
    }
    return "";
}

}  // namespace qb
