#pragma once

// Which entries the page's context menu offers for what was clicked. Pure.
// No entry opens an address inside the app: a link goes out to the default
// browser or onto the clipboard.

#include <cstddef>
#include <vector>

#include "platform/url.h"

namespace qb {

// What lies under the pointer, as the engine's hit test reports it.
struct ContextMenuHit {
    bool link = false;
    bool linkOpensInBrowser = false;  // see linkOpensInBrowser()
    bool image = false;
    bool selection = false;
    bool editable = false;
    bool canGoBack = false;
    bool canGoForward = false;
    // The spell checker's guesses for a misspelt word under the pointer.
    std::size_t spellingGuesses = 0;
};

enum class ContextMenuEntry {
    spellingGuess,      // one of the spell checker's guesses, labelled by the engine
    openLinkInBrowser,  // 브라우저에서 링크 열기
    copyLinkAddress,    // 링크 주소 복사
    copyImage,          // 이미지 복사
    saveImage,          // 이미지 저장
    undo,               // 실행 취소
    cut,                // 오려두기
    copy,               // 복사하기
    paste,              // 붙여넣기
    selectAll,          // 전체 선택
    back,               // 뒤로
    forward,            // 앞으로
    reload,             // 새로고침
    separator,
};

// Entries in order, separators between groups, never one first or last. A
// misspelt word's guesses come first, as many as there are.
std::vector<ContextMenuEntry> contextMenuEntries(const ContextMenuHit& hit);

// Whether a link may go to the system from the menu: web, mail and telephone
// addresses, the ones handed out without asking.
bool linkOpensInBrowser(const Url& url);

// The entry's Korean label, in the menu bar's words where it has the same
// command; empty for the separator and a guess.
const char* contextMenuLabel(ContextMenuEntry entry);

}  // namespace qb
