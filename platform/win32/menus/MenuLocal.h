#pragma once
// Menus behind their handles; private to the window layer. One lock guards
// them; it is never held while a window procedure runs.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Win32.h"
#include "Win32Menus.h"

namespace win32::menus {

struct Item
{
    UINT type = MFT_STRING;
    UINT state = 0;
    UINT id = 0;
    HMENU submenu = nullptr;
    ULONG_PTR data = 0;
    std::u16string text;
};

struct Menu
{
    bool popup = false;
    DWORD style = 0;
    ULONG_PTR menuData = 0;
    std::vector<Item> items;
};

std::unique_lock<std::mutex> Lock();
// Lock held.
Menu* Find(HMENU menu);
// A copy of a menu's items, for drawing and tracking without the lock.
bool Snapshot(HMENU menu, Menu* out);

} // namespace win32::menus
