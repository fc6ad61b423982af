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

// The font of menus, menu bars and captions.
HFONT MenuFont();

// The menu bar: its items side by side from the bar's left, each its text
// and a margin wide (same coordinates as bar).
std::vector<RECT> BarItemRects(const Menu& menu, const RECT& bar);
// The item of the bar at a point on the screen, or -1.
int BarItemAt(HWND hwnd, POINT screen);
// The enabled item of the window's bar whose mnemonic ("&" before it in the
// text, "&&" being a plain "&") is the character, case aside; or -1.
int BarItemByMnemonic(HWND hwnd, char16_t ch);
// The first enabled item of the window's bar, or -1.
int BarFirstItem(HWND hwnd);
// Paints the bar into a window context, the open item highlighted.
void PaintMenuBar(HDC dc, HWND hwnd, HMENU menu, const RECT& bar);
// Runs the bar's menu loop from one of its items: its pop-up opens; moving
// onto another item, or Left and Right, opens that one's instead. An item
// without a pop-up is chosen at once. Commands reach hwnd as WM_COMMAND
// (WM_MENUCOMMAND for MNS_NOTIFYBYPOS menus), posted.
void TrackMenuBar(HWND hwnd, int index);

// How a pop-up opened from a bar hands over to a neighbouring item.
struct BarContext
{
    std::vector<RECT> items; // screen coordinates
    int index = -1;          // the item whose pop-up is open
    int next = -1;           // set on leaving: the item to open next
};
// TrackPopupMenuEx for a bar's pop-up: the bar's loop sends the loop and
// WM_INITMENU notices itself.
BOOL TrackBarPopup(HMENU menu, int x, int y, HWND owner, BarContext* bar);

} // namespace win32::menus
