/*
 * Builds a GMenu, a GAction for each entry and a GTK accelerator group from the app's own menu
 * description, and routes activations back to the app. An entry's position in menuEntries_ is its
 * identity: the action's name carries the index, and a click or key press both end in
 * performMenuItem with it. Keys take one step more, from GTK's canonical accelerator name to the
 * action name. Setting a new menu bar discards all of these together, then binds the extra keys
 * and refills the window list.
 */
#include "gtk/menu_actions.h"

#include <string_view>

#include "app/extra_input.h"
#include "gtk/extra_bindings_gtk.h"

namespace qb::gtk {

namespace {

constexpr const char* kApplicationName = "퀼베이";
constexpr const char* kShowWindowAction = "qb-show-window";
// Followed by the entry's index, as in "m12"; on_menu_action_activate strips it again.
constexpr const char* kMenuActionPrefix = "m";
constexpr std::uint32_t kOptionMask = 0x80000;

// The keys the system's toolkit names by a character of their own.
const char* functionKeyName(gunichar key) {
    if (key == g_utf8_get_char(KeyEquivalent::LeftArrow.data())) return "Left";
    if (key == g_utf8_get_char(KeyEquivalent::RightArrow.data())) return "Right";
    return nullptr;
}

// The application action behind the menu entry at `index`.
std::string menuActionName(std::size_t index) {
    std::string name = kMenuActionPrefix;
    name += std::to_string(index);
    return name;
}

}  // namespace

// Command is the primary modifier (Ctrl), an upper-case key also needs Shift,
// the arrows are the desktop's arrow keys, and full screen keeps to its F11.
std::string acceleratorFor(const MenuItem& item) {
    if (item.keyEquivalent.empty()) return "";
    gunichar key =
        g_utf8_get_char_validated(item.keyEquivalent.c_str(), static_cast<gssize>(item.keyEquivalent.size()));
    // GLib returns these two values for invalid and for incomplete UTF-8; either leaves the item
    // without a key.
    if (key == static_cast<gunichar>(-1) || key == static_cast<gunichar>(-2)) return "";
    const bool command = item.modifierMask & ModifierMask::Command;
    const bool control = item.modifierMask & ModifierMask::Control;
    bool shift = item.modifierMask & ModifierMask::Shift;
    const bool option = item.modifierMask & kOptionMask;
    // Tested before the modifiers are merged below, where Command and Control both become
    // <Primary> and could no longer be told apart.
    if (command && control && g_unichar_tolower(key) == 'f') return "F11";
    // "Z" with Command becomes "<Primary><Shift>z", since GTK names the key by its lower-case
    // form.
    if (g_unichar_isupper(key)) {
        shift = true;
        key = g_unichar_tolower(key);
    }
    const char* name = functionKeyName(key);
    if (!name) name = gdk_keyval_name(gdk_unicode_to_keyval(key));
    if (!name) return "";
    std::string accelerator;
    if (command || control) accelerator += "<Primary>";
    if (shift) accelerator += "<Shift>";
    if (option) accelerator += "<Alt>";
    accelerator += name;
    guint parsedKey = 0;
    GdkModifierType parsedMods{};
    // Parsed back as a check: GTK gives key 0 for a name it cannot read, and the item then gets no
    // accelerator.
    gtk_accelerator_parse(accelerator.c_str(), &parsedKey, &parsedMods);
    return parsedKey ? accelerator : "";
}

MenuActions::MenuActions(std::shared_ptr<WindowRegistry> registry, std::function<void(MenuAction)> standardAction)
    : registry_(std::move(registry)), standardAction_(std::move(standardAction)) {
    menuBar_ = GObjectPtr<GMenu>::adopt(g_menu_new());
    actions_ = GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new());
    accelerators_ = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());

    // Takes a window's identifier as its parameter. It has no place in menuEntries_, so
    // removeEntries leaves it alone and the destructor removes it by name.
    g_autoptr(GSimpleAction) showWindow = g_simple_action_new(kShowWindowAction, G_VARIANT_TYPE_UINT32);
    g_signal_connect(showWindow, "activate", G_CALLBACK(on_show_window_activate), this);
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(showWindow));
}

MenuActions::~MenuActions() {
    // Windows may outlive this object and keep the groups; nothing in them may call back.
    removeEntries();
    g_action_map_remove_action(G_ACTION_MAP(actions_.get()), kShowWindowAction);
}

void MenuActions::removeEntries() {
    // A null closure disconnects every accelerator in the group.
    gtk_accel_group_disconnect(accelerators_.get(), nullptr);
    acceleratorActions_.clear();
    registry_->reservedKeys.clear();
    // The names are worked out from the indexes, so menuEntries_ must keep its size until the loop
    // is done.
    for (std::size_t i = 0; i < menuEntries_.size(); ++i) {
        const std::string name = menuActionName(i);
        g_action_map_remove_action(G_ACTION_MAP(actions_.get()), name.c_str());
    }
    menuEntries_.clear();
}

void MenuActions::setMenuBar(const MenuBar& menuBar) {
    GActionMap* actions = G_ACTION_MAP(actions_.get());
    removeEntries();
    // The same GMenu is emptied and refilled, so whatever already shows it follows the change.
    g_menu_remove_all(menuBar_.get());
    windowListSection_.reset();

    for (std::size_t barIndex = 0; barIndex < menuBar.size(); ++barIndex) {
        const MenuBarItem& barItem = menuBar[barIndex];
        g_autoptr(GMenu) submenu = g_menu_new();
        auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
        // Separators become section boundaries.
        auto closeSection = [&] {
            // An empty section is not added, so leading, trailing or doubled separators leave no
            // gap: Cut, separator, separator, Paste gives two sections.
            if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
                g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section.get()));
                section = GObjectPtr<GMenu>::adopt(g_menu_new());
            }
        };
        for (const MenuItem& item : barItem.submenu.items) {
            if (item.isSeparator) {
                closeSection();
                continue;
            }
            // Taken before the push, so the first entry is "m0" and sits at index 0. The menu
            // refers to it as "app.m0", while the group holds it without the prefix.
            const std::string name = menuActionName(menuEntries_.size());
            const std::string detailed = "app." + name;
            menuEntries_.push_back(MenuEntry{item.action, item.targetKind, item.target});

            g_autoptr(GSimpleAction) action = g_simple_action_new(name.c_str(), nullptr);
            g_signal_connect(action, "activate", G_CALLBACK(on_menu_action_activate), this);
            g_action_map_add_action(actions, G_ACTION(action));

            g_autoptr(GMenuItem) menuItem = g_menu_item_new(item.title.c_str(), detailed.c_str());

            const std::string accelerator = acceleratorFor(item);
            if (!accelerator.empty()) {
                guint key = 0;
                GdkModifierType modifiers{};
                gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
                // Stored in GTK's own spelling because activateAccelerator builds its lookup name
                // with the same call; the two strings must be equal for the key to work.
                g_autofree gchar* canonical = gtk_accelerator_name(key, modifiers);
                acceleratorActions_.emplace_back(canonical, name);
                if (pageCannotKeepKeyOf(item.action)) registry_->reservedKeys.emplace_back(key, modifiers);
                gtk_accel_group_connect(accelerators_.get(), key, modifiers, GTK_ACCEL_VISIBLE,
                                        g_cclosure_new(G_CALLBACK(on_accelerator), this, nullptr));
                // Shown beside the item.
                g_menu_item_set_attribute(menuItem, "accel", "s", accelerator.c_str());
            }
            g_menu_append_item(section.get(), menuItem);
        }
        closeSection();
        // Filling the menu anew has dropped the old list section, so a fresh one is placed after
        // the menu's own items.
        if (windowsMenuIndex_ == barIndex) {
            windowListSection_ = GObjectPtr<GMenu>::adopt(g_menu_new());
            g_menu_append_section(submenu, nullptr, G_MENU_MODEL(windowListSection_.get()));
        }
        g_menu_append_submenu(menuBar_.get(), barItem.title.c_str(), G_MENU_MODEL(submenu));
    }
    // Needs the finished menuEntries_ to find its actions, and the menu's own keys already
    // recorded so that they take precedence.
    bindExtraKeys();
    rebuildWindowList();
}

// Further keys for some page commands, on the same actions as the menu's
// keys, so that they too reach the menu only when the page leaves them.
void MenuActions::bindExtraKeys() {
    for (const auto& [accelerator, action] : extraKeyAccelerators()) {
        guint key = 0;
        GdkModifierType modifiers{};
        gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
        if (!key) continue;
        g_autofree gchar* canonical = gtk_accelerator_name(key, modifiers);
        bool taken = false;
        // Both sides are canonical names, so a key the menu or an earlier extra binding uses is
        // recognised however it was written.
        for (const auto& bound : acceleratorActions_) taken = taken || bound.first == canonical;
        if (taken) continue;
        // The key goes to the first entry with this action; an action absent from the menu gets no
        // extra key.
        for (std::size_t index = 0; index < menuEntries_.size(); ++index) {
            if (menuEntries_[index].action != action) continue;
            acceleratorActions_.emplace_back(canonical, menuActionName(index));
            // Empty flags, unlike GTK_ACCEL_VISIBLE above, keep the extra key from being
            // displayed.
            gtk_accel_group_connect(accelerators_.get(), key, modifiers, GtkAccelFlags{},
                                    g_cclosure_new(G_CALLBACK(on_accelerator), this, nullptr));
            break;
        }
    }
}

void MenuActions::setWindowsMenu(std::size_t menuBarIndex) {
    if (windowsMenuIndex_ == menuBarIndex && windowListSection_) return;
    // Stored even if the bar has no such menu yet; the next setMenuBar then adds the list when it
    // reaches that index.
    windowsMenuIndex_ = menuBarIndex;
    windowListSection_.reset();
    const gint count = g_menu_model_get_n_items(G_MENU_MODEL(menuBar_.get()));
    if (menuBarIndex >= static_cast<std::size_t>(count)) return;
    g_autoptr(GMenuModel) submenu =
        g_menu_model_get_item_link(G_MENU_MODEL(menuBar_.get()), static_cast<gint>(menuBarIndex), G_MENU_LINK_SUBMENU);
    // The link is null for an item without a submenu, and only a GMenu can be appended to.
    if (!submenu || !G_IS_MENU(submenu)) return;
    windowListSection_ = GObjectPtr<GMenu>::adopt(g_menu_new());
    g_menu_append_section(G_MENU(submenu), nullptr, G_MENU_MODEL(windowListSection_.get()));
    rebuildWindowList();
}

void MenuActions::rebuildWindowList() {
    if (!windowListSection_) return;
    GMenu* section = windowListSection_.get();
    g_menu_remove_all(section);
    for (WindowGtk* window : registry_->windows) {
        // Hidden windows are left out, so the list is right only if it is rebuilt when visibility
        // or a title changes.
        if (!window->isVisible()) continue;
        const std::string title = window->title().empty() ? kApplicationName : window->title();
        g_autoptr(GMenuItem) item = g_menu_item_new(title.c_str(), nullptr);
        // The item carries the identifier rather than a pointer, so choosing a window that has
        // since left the registry simply finds no match in showWindow.
        g_menu_item_set_action_and_target_value(item, (std::string("app.") + kShowWindowAction).c_str(),
                                                g_variant_new_uint32(window->identifier()));
        g_menu_append_item(section, item);
    }
}

// Goes straight to the entry's target with the given page, bypassing the GAction. Entries without
// a target are passed over, and false means none could take the action.
bool MenuActions::performPageAction(MenuAction action, WebView& page) {
    for (const MenuEntry& entry : menuEntries_) {
        if (entry.action != action || !entry.target) continue;
        entry.target->performPageAction(action, page);
        return true;
    }
    return false;
}

void MenuActions::on_show_window_activate(GSimpleAction*, GVariant* parameter, gpointer self) {
    static_cast<MenuActions*>(self)->showWindow(g_variant_get_uint32(parameter));
}

void MenuActions::showWindow(std::uint32_t identifier) {
    for (WindowGtk* window : registry_->windows) {
        if (window->identifier() == identifier) {
            window->makeKeyAndOrderFront();
            return;
        }
    }
}

gboolean MenuActions::on_accelerator(GtkAccelGroup*, GObject*, guint key, GdkModifierType modifiers, gpointer self) {
    static_cast<MenuActions*>(self)->activateAccelerator(key, modifiers);
    // TRUE tells GTK that the key has been dealt with.
    return TRUE;
}

void MenuActions::activateAccelerator(guint key, GdkModifierType modifiers) {
    g_autofree gchar* name = gtk_accelerator_name(key, modifiers);
    for (const auto& [accelerator, action] : acceleratorActions_) {
        // The first match wins, so of two menu items sharing a key the earlier one runs.
        if (accelerator != name) continue;
        g_action_group_activate_action(G_ACTION_GROUP(actions_.get()), action.c_str(), nullptr);
        return;
    }
}

void MenuActions::on_menu_action_activate(GSimpleAction* action, GVariant*, gpointer self) {
    const std::string_view name = g_action_get_name(G_ACTION(action));
    // "m12" leaves "12". Only actions named by menuActionName are connected to this handler, so
    // the rest is a number.
    const std::string index(name.substr(std::string_view(kMenuActionPrefix).size()));
    static_cast<MenuActions*>(self)->performMenuItem(std::stoul(index));
}

void MenuActions::performMenuItem(std::size_t index) {
    if (index >= menuEntries_.size()) return;
    // A copy, because the action may lead to setMenuBar, which clears menuEntries_ while the entry
    // is still in use.
    const MenuEntry entry = menuEntries_[index];
    // FirstResponder entries go to the standardAction_ callback; the others go to their own
    // target, and nothing happens if that is null.
    if (entry.targetKind != MenuTargetKind::FirstResponder) {
        if (entry.target) entry.target->performMenuAction(entry.action);
        return;
    }
    if (standardAction_) standardAction_(entry.action);
}

}  // namespace qb::gtk
