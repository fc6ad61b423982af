#pragma once

#include <string>
#include <vector>

// The entries of the menu bar's main menu: what the modules added, in order,
// with the exit entry appended when quitting is allowed, and never a
// separator at the end.
struct MenuBarEntry
{
    std::string name; // "-" for a separator
    std::string id;
    std::string icon;
    const void* owner = nullptr;
    bool hilited = false;
};

namespace MenuBarMainMenu
{
// The menu as it opens; exitName is the localised "$grps_menu_exit_game".
std::vector<MenuBarEntry> Build(const std::vector<MenuBarEntry>& mainMenu, bool quitAllowed,
                                const std::string& exitName);
// The entries that stay when an owner removes its items (separators of that
// owner go with them); hilite marks are not carried over.
std::vector<MenuBarEntry> RemoveOwner(const std::vector<MenuBarEntry>& mainMenu, const void* owner);
} // namespace MenuBarMainMenu
