/*
 * Rebuilds the engine's context menu in place. The hit test is reduced to plain facts,
 * contextMenuEntries() turns these into an ordered list, and each entry becomes a kept spelling
 * guess, a separator, a stock item or an action of our own. An own action carries its copy of the
 * callback and address, so it does not depend on the caller's objects after the menu is built.
 */
#include "gtk/context_menu_gtk.h"

#include <optional>
#include <vector>

#include "gtk/gobject_ptr.h"

namespace qb::gtk {

namespace {

constexpr const char* kActionName = "qb-context-entry";

// Signal data of one menu item, on the heap and owned by the signal connection. `uri` is empty for
// entries without an address.
struct Choice {
    ContextMenuChoice chosen;
    ContextMenuEntry entry;
    std::string uri;
};

void on_activate(GSimpleAction*, GVariant*, gpointer data) {
    const auto* choice = static_cast<const Choice*>(data);
    if (choice->chosen) choice->chosen(choice->entry, choice->uri);
}

// Called by GLib when the connection goes away, which is at the latest when the action is
// finalised; the Choice therefore lives as long as it can be activated.
void freeChoice(gpointer data, GClosure*) { delete static_cast<Choice*>(data); }

// The local reference to the action ends on return; from then on the menu item keeps the action,
// and with it the Choice, alive.
WebKitContextMenuItem* ownItem(ContextMenuEntry entry, std::string uri, const ContextMenuChoice& chosen) {
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kActionName, nullptr));
    g_signal_connect_data(action.get(), "activate", G_CALLBACK(on_activate), new Choice{chosen, entry, std::move(uri)},
                          freeChoice, GConnectFlags{});
    return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), contextMenuLabel(entry), nullptr);
}

// An empty result sends the entry on to ownItem().
std::optional<WebKitContextMenuAction> stockAction(ContextMenuEntry entry) {
    switch (entry) {
    case ContextMenuEntry::copyLinkAddress: return WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD;
    case ContextMenuEntry::copyImage: return WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD;
    case ContextMenuEntry::cut: return WEBKIT_CONTEXT_MENU_ACTION_CUT;
    case ContextMenuEntry::copy: return WEBKIT_CONTEXT_MENU_ACTION_COPY;
    case ContextMenuEntry::paste: return WEBKIT_CONTEXT_MENU_ACTION_PASTE;
    case ContextMenuEntry::selectAll: return WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
    // The engine has no stock undo; back, forward and reload go through the
    // view, which reloads a page shown from a string from that string.
    default: return std::nullopt;
    }
}

// WebKit returns null when the hit has no such address, and building a std::string from null is
// undefined.
std::string text(const char* value) { return value ? value : ""; }

// The engine's guesses for a misspelt word, kept across the emptying of the
// menu: choosing one replaces the word, which only the engine's item does.
std::vector<GObjectPtr<WebKitContextMenuItem>> spellingGuesses(WebKitContextMenu* menu) {
    std::vector<GObjectPtr<WebKitContextMenuItem>> guesses;
    // The list belongs to the menu and is not freed here.
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (webkit_context_menu_item_get_stock_action(entry) == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS)
            guesses.push_back(GObjectPtr<WebKitContextMenuItem>::retain(entry));
    }
    return guesses;
}

}  // namespace

void replaceContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit, bool canGoBack, bool canGoForward,
                        ContextMenuChoice chosen) {
    const std::string linkURI = text(webkit_hit_test_result_get_link_uri(hit));
    const std::string imageURI = text(webkit_hit_test_result_get_image_uri(hit));
    ContextMenuHit facts;
    // The flag alone is not enough: a link without an address gets no link entries, as they would
    // have nothing to act on. Images are treated alike.
    facts.link = webkit_hit_test_result_context_is_link(hit) && !linkURI.empty();
    if (facts.link) {
        const auto url = Url::parseEncodingInvalidCharacters(linkURI);
        // An address that does not parse counts as not opening in the browser, though the hit
        // remains a link.
        facts.linkOpensInBrowser = url && linkOpensInBrowser(*url);
    }
    facts.image = webkit_hit_test_result_context_is_image(hit) && !imageURI.empty();
    facts.selection = webkit_hit_test_result_context_is_selection(hit);
    facts.editable = webkit_hit_test_result_context_is_editable(hit);
    facts.canGoBack = canGoBack;
    facts.canGoForward = canGoForward;
    // Has to come before the menu is emptied, which drops the menu's own references to these
    // items.
    const std::vector<GObjectPtr<WebKitContextMenuItem>> guesses = spellingGuesses(menu);
    facts.spellingGuesses = guesses.size();

    webkit_context_menu_remove_all(menu);
    std::size_t nextGuess = 0;
    for (ContextMenuEntry entry : contextMenuEntries(facts)) {
        WebKitContextMenuItem* item = nullptr;
        if (entry == ContextMenuEntry::spellingGuess) {
            // Guesses are used up in the engine's order: the first such entry takes index 0, the
            // next index 1. contextMenuEntries() must not give more of them than
            // facts.spellingGuesses, or at() throws.
            item = guesses.at(nextGuess++).get();
        } else if (entry == ContextMenuEntry::separator) {
            item = webkit_context_menu_item_new_separator();
        } else if (auto stock = stockAction(entry)) {
            item = webkit_context_menu_item_new_from_stock_action_with_label(*stock, contextMenuLabel(entry));
        } else {
            const std::string& uri = entry == ContextMenuEntry::openLinkInBrowser ? linkURI
                                     : entry == ContextMenuEntry::saveImage       ? imageURI
                                                                                  : std::string();
            item = ownItem(entry, uri, chosen);
        }
        // Newly made items have a floating reference that the menu takes over; for a guess it adds
        // one of its own, so the item survives the end of `guesses`.
        webkit_context_menu_append(menu, item);
    }
}

}  // namespace qb::gtk
