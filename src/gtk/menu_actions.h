#pragma once

// The menu bar as GTK shows it: a GMenu model that every window puts on top,
// one GAction per item under the "app" prefix, the items' keys in one
// accelerator group, and a section listing the shown windows. Main thread only.

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtk/gobject_ptr.h"
#include "gtk/window_gtk.h"
#include "platform/toolkit.h"

namespace qb::gtk {

// The menu model's key equivalent in GTK's terms ("<Primary><Shift>z"), or
// empty when the item has none GTK can bind.
std::string acceleratorFor(const MenuItem& item);

class MenuActions {
public:
    // Items without a target run `standardAction` with their action.
    MenuActions(std::shared_ptr<WindowRegistry> registry, std::function<void(MenuAction)> standardAction);
    ~MenuActions();
    MenuActions(const MenuActions&) = delete;
    MenuActions& operator=(const MenuActions&) = delete;

    // Targets in the items are not owned and must outlive this object.
    void setMenuBar(const MenuBar& menuBar);
    void setWindowsMenu(std::size_t menuBarIndex);
    // Lists the registry's shown windows in the windows menu.
    void rebuildWindowList();
    // Runs the menu's action on the page given instead of the key window's,
    // through the item's target; false when no item with a target has it.
    bool performPageAction(MenuAction action, WebView& page);

    GMenuModel* model() const { return G_MENU_MODEL(menuBar_.get()); }
    GActionGroup* actions() const { return G_ACTION_GROUP(actions_.get()); }
    GtkAccelGroup* accelerators() const { return accelerators_.get(); }

private:
    struct MenuEntry {
        MenuAction action = MenuAction::orderFrontStandardAboutPanel;
        MenuTargetKind targetKind = MenuTargetKind::FirstResponder;
        MenuTarget* target = nullptr;
    };

    static gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer);
    static void on_menu_action_activate(GSimpleAction*, GVariant*, gpointer);
    static void on_show_window_activate(GSimpleAction*, GVariant*, gpointer);

    void removeEntries();
    void bindExtraKeys();
    void activateAccelerator(guint key, GdkModifierType modifiers);
    void performMenuItem(std::size_t index);
    void showWindow(std::uint32_t identifier);

    std::shared_ptr<WindowRegistry> registry_;
    std::function<void(MenuAction)> standardAction_;
    GObjectPtr<GMenu> menuBar_;
    GObjectPtr<GSimpleActionGroup> actions_;
    GObjectPtr<GtkAccelGroup> accelerators_;
    // Accelerator names, as GTK spells them, to the actions they activate.
    std::vector<std::pair<std::string, std::string>> acceleratorActions_;
    std::vector<MenuEntry> menuEntries_;
    std::optional<std::size_t> windowsMenuIndex_;
    GObjectPtr<GMenu> windowListSection_;
};

}  // namespace qb::gtk
