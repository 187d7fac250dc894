#pragma once

// The page's context menu: the engine's own is replaced by the app's short
// Korean one (browser/context_menu), built from the engine's stock actions
// where they do exactly the entry's job and from actions of our own
// elsewhere. The spell checker's guesses for a misspelt word, the engine's
// own items, stay at the top. Main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "browser/context_menu.h"

namespace qb::gtk {

// Runs when the user picks an entry the app carries out itself (opening a
// link in the browser, saving an image, undo, back, forward, reload), with
// the link's or image's address where the entry has one.
using ContextMenuChoice = std::function<void(ContextMenuEntry entry, const std::string& uri)>;

// Empties `menu` and fills it with the entries for what `hit` names.
void replaceContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit, bool canGoBack, bool canGoForward,
                        ContextMenuChoice chosen);

}  // namespace qb::gtk
