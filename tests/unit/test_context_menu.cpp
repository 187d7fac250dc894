/*
 * Checks how contextMenuEntries turns the facts about a click into an ordered list of entries,
 * first with a table of named clicks and then over every mix of its inputs. The other tests cover
 * the neighbours of that list: linkOpensInBrowser, which judges an address by its scheme, and
 * contextMenuLabel, whose words must agree with the menu bar's model.
 */
#include "browser/context_menu.h"

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <string>
#include <vector>

#include "app/main_menu.h"

namespace qb {
namespace {

using enum ContextMenuEntry;

// Groups come in a fixed order, with a separator between them: guesses, link, image, then text
// commands. Back, forward and reload appear only where there is no link, image, selection or
// editable text, so the web link that can go back shows no back entry. Editable text gets the full
// set of edit commands whether or not something is selected.
TEST(ContextMenu, EntriesFollowWhatWasClicked) {
    struct Case {
        const char* what;
        // Fields a row does not name keep their defaults, so each row lists just what matters to
        // it.
        ContextMenuHit hit;
        std::vector<ContextMenuEntry> entries;
    } cases[] = {
        {"page", {}, {reload}},
        {"page with history", {.canGoBack = true, .canGoForward = true}, {back, forward, reload}},
        {"page, back only", {.canGoBack = true}, {back, reload}},
        {"web link",
         {.link = true, .linkOpensInBrowser = true, .canGoBack = true},
         {openLinkInBrowser, copyLinkAddress}},
        {"script link", {.link = true}, {copyLinkAddress}},
        {"image", {.image = true}, {copyImage, saveImage}},
        {"linked image",
         {.link = true, .linkOpensInBrowser = true, .image = true},
         {openLinkInBrowser, copyLinkAddress, separator, copyImage, saveImage}},
        {"selection", {.selection = true, .canGoBack = true}, {copy}},
        {"selected link",
         {.link = true, .linkOpensInBrowser = true, .selection = true},
         {openLinkInBrowser, copyLinkAddress, separator, copy}},
        {"editable", {.editable = true}, {undo, separator, cut, copy, paste, separator, selectAll}},
        {"editable with selection",
         {.selection = true, .editable = true},
         {undo, separator, cut, copy, paste, separator, selectAll}},
        {"misspelt word",
         {.editable = true, .spellingGuesses = 2},
         {spellingGuess, spellingGuess, separator, undo, separator, cut, copy, paste, separator, selectAll}},
        {"misspelt word in a link's text",
         {.link = true, .editable = true, .spellingGuesses = 1},
         {spellingGuess, separator, copyLinkAddress, separator, undo, separator, cut, copy, paste, separator,
          selectAll}},
        {"guesses alone", {.canGoBack = true, .spellingGuesses = 1}, {spellingGuess, separator, back, reload}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(contextMenuEntries(c.hit), c.entries);
    }
}

// Every combination: no separator first, last or twice in a row, no entry twice
// but the guesses, which come first, and the link entry only for a link that
// may go out.
TEST(ContextMenu, EveryCombinationIsWellFormed) {
    // The low seven bits are the flags and the rest is the number of guesses, 0 to 2, which gives
    // 3 * 128 = 384 hits. For example, 290 is 256 + 32 + 2: two guesses, canGoBack, and
    // linkOpensInBrowser without a link. Such contradictory hits are included on purpose, as the
    // list must hold up for them too.
    for (unsigned bits = 0; bits < (3u << 7); ++bits) {
        ContextMenuHit hit;
        hit.link = bits & 1;
        hit.linkOpensInBrowser = bits & 2;
        hit.image = bits & 4;
        hit.selection = bits & 8;
        hit.editable = bits & 16;
        hit.canGoBack = bits & 32;
        hit.canGoForward = bits & 64;
        hit.spellingGuesses = bits >> 7;
        SCOPED_TRACE(bits);
        const auto entries = contextMenuEntries(hit);
        // Stops here on an empty list, because front and back need at least one entry.
        ASSERT_FALSE(entries.empty());
        EXPECT_NE(entries.front(), separator);
        EXPECT_NE(entries.back(), separator);
        const auto guesses = static_cast<std::size_t>(std::count(entries.begin(), entries.end(), spellingGuess));
        EXPECT_EQ(guesses, hit.spellingGuesses);
        for (std::size_t i = 0; i < guesses; ++i) EXPECT_EQ(entries[i], spellingGuess);
        // Starts after the guesses, the one command that may repeat.
        for (std::size_t i = guesses; i < entries.size(); ++i) {
            if (entries[i] == separator) {
                EXPECT_NE(entries[i + 1], separator);
                // Separators may occur several times and have no label, so the checks below do not
                // apply to them.
                continue;
            }
            for (std::size_t j = i + 1; j < entries.size(); ++j) EXPECT_NE(entries[i], entries[j]);
            EXPECT_NE(std::string(contextMenuLabel(entries[i])), "");
        }
        const bool offersOpen = std::count(entries.begin(), entries.end(), openLinkInBrowser) > 0;
        // Compared both ways: the entry must be there when the link may go out and absent
        // otherwise.
        EXPECT_EQ(offersOpen, hit.link && hit.linkOpensInBrowser);
    }
}

TEST(ContextMenu, OnlyWebMailAndTelephoneLinksOpenInTheBrowser) {
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.org/", true},   {"HTTP://example.org/", true},  {"mailto:a@b.test", true},
        {"tel:+82-2-1234", true},         {"javascript:alert(1)", false}, {"data:text/html,x", false},
        {"blob:https://a.test/1", false}, {"file:///etc/passwd", false},  {"about:blank", false},
        {"x-custom://run", false},        {"/relative", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A new row needs an address that Url::parse accepts, since the result is dereferenced
        // directly.
        EXPECT_EQ(linkOpensInBrowser(*Url::parse(c.url)), c.opens);
    }
}

TEST(ContextMenu, LabelsAreTheKoreanOnes) {
    struct Case {
        ContextMenuEntry entry;
        const char* label;
    } cases[] = {
        {openLinkInBrowser, "브라우저에서 링크 열기"},
        {copyLinkAddress, "링크 주소 복사"},
        {copyImage, "이미지 복사"},
        {saveImage, "이미지 저장"},
        {undo, "실행 취소"},
        {cut, "오려두기"},
        {copy, "복사하기"},
        {paste, "붙여넣기"},
        {selectAll, "전체 선택"},
        {back, "뒤로"},
        {forward, "앞으로"},
        {reload, "새로고침"},
        {separator, ""},
        {spellingGuess, ""},  // the engine's, the guessed word
    };
    // The label in the table is a pointer, so the other side is made a string to compare the text
    // and not addresses.
    for (const Case& c : cases) EXPECT_EQ(std::string(contextMenuLabel(c.entry)), c.label);
}

// The same command has the same word in the right-click menu as in the menu bar.
TEST(ContextMenu, CommandsOfTheMenuBarHaveItsWords) {
    std::map<MenuAction, std::string> menuTitles;
    for (const MenuBarItem& menu : mainMenuModel()) {
        for (const MenuItem& item : menu.submenu.items) {
            // Separators are left out so that their action cannot put a blank title over a real
            // command's.
            if (!item.isSeparator) menuTitles[item.action] = item.title;
        }
    }
    const std::pair<ContextMenuEntry, MenuAction> same[] = {
        {undo, MenuAction::undo},           {cut, MenuAction::cut},
        {copy, MenuAction::copy},           {paste, MenuAction::paste},
        {selectAll, MenuAction::selectAll}, {back, MenuAction::goBack},
        {forward, MenuAction::goForward},   {reload, MenuAction::reload},
    };
    for (const auto& [entry, action] : same) {
        SCOPED_TRACE(menuActionName(action));
        // Needed before the lookup below, because operator[] would quietly add an empty title for
        // a missing command.
        ASSERT_TRUE(menuTitles.count(action));
        EXPECT_EQ(contextMenuLabel(entry), menuTitles[action]);
    }
}

}  // namespace
}  // namespace qb
