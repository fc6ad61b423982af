/*
 * Derives new entry lists from the main menu, one for opening it and one for dropping an owner's
 * items, and leaves the list passed in unchanged.
 */
#include "menubar/MenuBarMainMenu.h"

std::vector<MenuBarEntry> MenuBarMainMenu::Build(const std::vector<MenuBarEntry>& mainMenu, bool quitAllowed,
                                                 const std::string& exitName)
{
    std::vector<MenuBarEntry> copy = mainMenu;
    if (quitAllowed)
        copy.push_back(MenuBarEntry{exitName, "QUIT", "none", nullptr, false});
    // Runs after the exit entry is added, so a separator before that entry stays.
    if (!copy.empty() && copy.back().name == "-")
        copy.pop_back();
    return copy;
}

std::vector<MenuBarEntry> MenuBarMainMenu::RemoveOwner(const std::vector<MenuBarEntry>& mainMenu, const void* owner)
{
    std::vector<MenuBarEntry> kept;
    for (const MenuBarEntry& entry : mainMenu)
        if (entry.owner != owner)
        {
            MenuBarEntry copy = entry;
            copy.hilited = false;
            kept.push_back(copy);
        }
    return kept;
}
