// Menu objects: items, states, submenus and menu styles.

#include <algorithm>
#include <unordered_map>

#include "Win32Internal.h"
#include "menus/MenuLocal.h"

namespace win32::menus {

namespace {

// Owns every menu by its handle. Items name their submenus by handle only, so a submenu may be
// gone while an item still refers to it; each use therefore goes through Find.
struct Table
{
    std::unordered_map<HMENU, std::unique_ptr<Menu>> menus;
    // Counts upwards by 4 and is not wound back, so the handle of a destroyed menu is not given to
    // a new one.
    uintptr_t next = 0x30000;
};

Table& TheTable()
{
    static auto* t = new Table;
    return *t;
}

// Takes the lock itself, so it must not be called with the lock held.
HMENU New(bool popup)
{
    auto lock = Lock();
    Table& t = TheTable();
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    HMENU h = reinterpret_cast<HMENU>(t.next);
    t.next += 4;
    t.menus[h] = std::move(m);
    return h;
}

// The index of an item by position or by command (searching submenus); the
// menu that holds it is returned through holder.
int Locate(Menu* m, UINT item, bool byPosition, Menu** holder)
{
    // By position only this menu is looked at, never its submenus.
    if (byPosition) {
        *holder = m;
        return item < m->items.size() ? int(item) : -1;
    }
    // The menu's own items are tried before any submenu, so a command present at both levels is
    // found at the upper one. Separators and items that open a submenu cannot be found by command.
    for (size_t i = 0; i < m->items.size(); ++i) {
        if (!m->items[i].submenu && m->items[i].id == item && !(m->items[i].type & MFT_SEPARATOR)) {
            *holder = m;
            return int(i);
        }
    }
    for (Item& it : m->items) {
        // A submenu that has been destroyed is skipped. On success the recursive call has already
        // set holder to the menu in which the index is valid.
        if (Menu* sub = it.submenu ? Find(it.submenu) : nullptr) {
            int found = Locate(sub, item, false, holder);
            if (found >= 0)
                return found;
        }
    }
    return -1;
}

Item FromFlags(UINT flags, UINT_PTR item, LPCWSTR text)
{
    Item it;
    if (flags & MF_SEPARATOR)
        it.type = MFT_SEPARATOR;
    // Keeps only the state bits; flags such as MF_BYPOSITION and MF_POPUP steer the call and are
    // not stored.
    it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    // For a pop-up the argument is the submenu's handle and the id stays 0; otherwise it is the
    // command.
    if (flags & MF_POPUP)
        it.submenu = reinterpret_cast<HMENU>(item);
    else
        it.id = UINT(item);
    if (text && !(flags & MF_SEPARATOR))
        it.text = text;
    return it;
}

// Destroys a menu with all its submenus; the lock must be held. An unknown handle is ignored.
void Destroy(HMENU h)
{
    Table& t = TheTable();
    auto it = t.menus.find(h);
    if (it == t.menus.end())
        return;
    // Taken out of the table before its submenus are visited: the recursion erases from the same
    // table, and a menu met a second time is no longer found, so the recursion ends.
    std::unique_ptr<Menu> m = std::move(it->second);
    t.menus.erase(it);
    for (Item& i : m->items) {
        if (i.submenu)
            Destroy(i.submenu);
    }
}

} // namespace

// The returned object holds the lock until it goes out of scope. The mutex is not recursive: a
// function that takes it must not call another that does, which is why Find, Locate and Destroy
// leave locking to their callers.
std::unique_lock<std::mutex> Lock()
{
    static auto* m = new std::mutex;
    return std::unique_lock<std::mutex>(*m);
}

// The pointer is good only while the lock is held. Adding other menus does not move this one,
// since the table stores pointers to menus.
Menu* Find(HMENU menu)
{
    auto& m = TheTable().menus;
    auto it = m.find(menu);
    return it == m.end() ? nullptr : it->second.get();
}

// Copies the items with their texts, but submenus only as handles; each needs a snapshot of its
// own. When it fails, out is unchanged.
bool Snapshot(HMENU menu, Menu* out)
{
    auto lock = Lock();
    Menu* m = Find(menu);
    if (!m)
        return false;
    *out = *m;
    return true;
}

} // namespace win32::menus

using namespace win32::menus;

HMENU CreateMenu()
{
    return New(false);
}
HMENU CreatePopupMenu()
{
    return New(true);
}

BOOL DestroyMenu(HMENU menu)
{
    auto lock = Lock();
    // Checked here because Destroy says nothing about an unknown handle.
    if (!Find(menu)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Destroy(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu)
{
    auto lock = Lock();
    return Find(menu) ? TRUE : FALSE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCWSTR text)
{
    auto lock = Lock();
    Menu* m = Find(menu);
    // With MF_POPUP the item argument must be the handle of an existing menu.
    if (!m || ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(item)))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Menu* holder = m;
    int at = -1;
    if (position != 0xFFFFFFFF)
        at = Locate(m, position, (flags & MF_BYPOSITION) != 0, &holder);
    // An item that is not found means appending to the menu named by the caller: with three items,
    // position 7 gives at = 3.
    if (at < 0) {
        holder = m;
        at = int(m->items.size());
    }
    // Goes in before the item found, which for a command may be in a submenu; holder, not m, is
    // then the right list.
    holder->items.insert(holder->items.begin() + at, FromFlags(flags, item, text));
    return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text)
{
    // Takes no lock of its own, as InsertMenuW does.
    return InsertMenuW(menu, 0xFFFFFFFF, flags | MF_BYPOSITION, item, text);
}

namespace {

// Copies only the fields named in fMask and leaves the rest of the item alone. The lock must be
// held, since the submenu is looked up.
bool ApplyInfo(Item& it, const MENUITEMINFOW& info)
{
    if (info.fMask & (MIIM_FTYPE | MIIM_TYPE))
        it.type = info.fType;
    if (info.fMask & MIIM_STATE)
        it.state = info.fState;
    if (info.fMask & MIIM_ID)
        it.id = info.wID;
    if (info.fMask & MIIM_SUBMENU) {
        // A null submenu is accepted and detaches the present one without destroying it.
        if (info.hSubMenu && !Find(info.hSubMenu))
            return false;
        it.submenu = info.hSubMenu;
    }
    if (info.fMask & MIIM_DATA)
        it.data = info.dwItemData;
    // MIIM_TYPE carries the text as well, except for separators and bitmaps, where dwTypeData is
    // not a string. A null pointer empties the text.
    if ((info.fMask & MIIM_STRING) || ((info.fMask & MIIM_TYPE) && !(info.fType & (MFT_SEPARATOR | MFT_BITMAP))))
        it.text = info.dwTypeData ? std::u16string(info.dwTypeData) : std::u16string();
    return true;
}

} // namespace

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info)
{
    // A structure shorter by one bitmap handle is accepted too; that handle is not read here.
    if (!info || info->cbSize < sizeof(MENUITEMINFOW) - sizeof(HBITMAP)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto lock = Lock();
    Menu* m = Find(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Menu* holder = m;
    int at = Locate(m, item, byPosition != FALSE, &holder);
    if (at < 0) {
        holder = m;
        at = int(m->items.size());
    }
    // Filled in apart from the menu, so a refused submenu leaves the menu as it was.
    Item it;
    if (!ApplyInfo(it, *info))
        return FALSE;
    holder->items.insert(holder->items.begin() + at, it);
    return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto lock = Lock();
    Menu* m = Find(menu);
    Menu* holder = nullptr;
    // An unknown menu and an unknown item both end as -1; holder is used only when the index is
    // valid.
    const int at = m ? Locate(m, item, byPosition != FALSE, &holder) : -1;
    if (at < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Item& it = holder->items[size_t(at)];
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
        info->fType = it.type;
    if (info->fMask & MIIM_STATE)
        info->fState = it.state;
    if (info->fMask & MIIM_ID)
        info->wID = it.id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = it.submenu;
    if (info->fMask & MIIM_DATA)
        info->dwItemData = it.data;
    if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
        if (info->dwTypeData && info->cch > 0) {
            // On entry cch counts the terminator: "Open" with cch = 3 gives n = 2, so "Op" and a
            // zero are written.
            const size_t n = std::min(it.text.size(), size_t(info->cch - 1));
            std::copy_n(it.text.data(), n, info->dwTypeData);
            info->dwTypeData[n] = 0;
        }
        // On return cch is the full length without the terminator, even after a cut. A caller can
        // ask with a null buffer first, then provide cch + 1 characters.
        info->cch = UINT(it.text.size());
    }
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto lock = Lock();
    Menu* m = Find(menu);
    Menu* holder = nullptr;
    const int at = m ? Locate(m, item, byPosition != FALSE, &holder) : -1;
    if (at < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Changes the stored item in place, in whichever menu Locate found it.
    return ApplyInfo(holder->items[size_t(at)], *info) ? TRUE : FALSE;
}

int GetMenuItemCount(HMENU menu)
{
    auto lock = Lock();
    Menu* m = Find(menu);
    return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    auto lock = Lock();
    Menu* m = Find(menu);
    // An item that opens a submenu has no command, so it answers the same value as a bad position.
    if (!m || position < 0 || size_t(position) >= m->items.size() || m->items[size_t(position)].submenu)
        return 0xFFFFFFFF;
    return m->items[size_t(position)].id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    auto lock = Lock();
    Menu* m = Find(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size())
        return nullptr;
    return m->items[size_t(position)].submenu;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    auto lock = Lock();
    Menu* m = Find(menu);
    Menu* holder = nullptr;
    const int at = m ? Locate(m, item, (flags & MF_BYPOSITION) != 0, &holder) : -1;
    if (at < 0)
        return 0xFFFFFFFF;
    const Item& it = holder->items[size_t(at)];
    UINT state = it.state | (it.type & MFT_SEPARATOR);
    if (it.submenu) {
        Menu* sub = Find(it.submenu);
        // The item count of the submenu goes above the low byte: three items add 0x300. A submenu
        // that is gone counts as 0, but MF_POPUP is still set.
        state |= MF_POPUP | (sub ? UINT(sub->items.size()) << 8 : 0);
    }
    return state;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int maxCount, UINT flags)
{
    auto lock = Lock();
    Menu* m = Find(menu);
    Menu* holder = nullptr;
    const int at = m ? Locate(m, item, (flags & MF_BYPOSITION) != 0, &holder) : -1;
    if (at < 0)
        return 0;
    const std::u16string& s = holder->items[size_t(at)].text;
    // Without a buffer the answer is the length needed, not counting the terminator.
    if (!text || maxCount <= 0)
        return int(s.size());
    // One place is kept for the terminator: "Open" with maxCount = 3 gives "Op" and returns 2.
    const size_t n = std::min(s.size(), size_t(maxCount - 1));
    std::copy_n(s.data(), n, text);
    text[n] = 0;
    return int(n);
}

namespace {

BOOL Take(HMENU menu, UINT item, UINT flags, bool destroy)
{
    auto lock = Lock();
    Menu* m = Find(menu);
    Menu* holder = nullptr;
    const int at = m ? Locate(m, item, (flags & MF_BYPOSITION) != 0, &holder) : -1;
    if (at < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Read before the erase, which destroys the item holding it.
    HMENU sub = holder->items[size_t(at)].submenu;
    holder->items.erase(holder->items.begin() + at);
    // RemoveMenu leaves the submenu in the table, usable through its handle; DeleteMenu destroys
    // it with everything below it.
    if (destroy && sub)
        Destroy(sub);
    return TRUE;
}

} // namespace

BOOL RemoveMenu(HMENU menu, UINT item, UINT flags)
{
    return Take(menu, item, flags, false);
}
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags)
{
    return Take(menu, item, flags, true);
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    auto lock = Lock();
    Menu* m = Find(menu);
    Menu* holder = nullptr;
    const int at = m ? Locate(m, item, (enable & MF_BYPOSITION) != 0, &holder) : -1;
    if (at < 0)
        return 0xFFFFFFFF;
    Item& it = holder->items[size_t(at)];
    const UINT old = it.state & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced, not added, so passing neither enables the item. The other state
    // bits, such as the check mark, stay.
    it.state = (it.state & ~UINT(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    auto lock = Lock();
    Menu* m = Find(menu);
    Menu* holder = nullptr;
    const int at = m ? Locate(m, item, (check & MF_BYPOSITION) != 0, &holder) : -1;
    if (at < 0)
        return 0xFFFFFFFF;
    Item& it = holder->items[size_t(at)];
    const DWORD old = it.state & MF_CHECKED;
    // Passing no MF_CHECKED clears the mark; the caller gets the earlier one back.
    it.state = (it.state & ~UINT(MF_CHECKED)) | (check & MF_CHECKED);
    return old;
}

BOOL SetMenuInfo(HMENU menu, const MENUINFO* info)
{
    if (!info || info->cbSize != sizeof(MENUINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto lock = Lock();
    Menu* m = Find(menu);
    if (!m)
        return FALSE;
    std::vector<Menu*> targets{m};
    if (info->fMask & MIM_APPLYTOSUBMENUS) {
        // The list grows while it is walked, which brings in submenus at every depth. It goes by
        // index because push_back may move the elements and would invalidate iterators.
        for (size_t i = 0; i < targets.size(); ++i) {
            for (Item& it : targets[i]->items) {
                if (Menu* sub = it.submenu ? Find(it.submenu) : nullptr)
                    targets.push_back(sub);
            }
        }
    }
    for (Menu* t : targets) {
        if (info->fMask & MIM_STYLE)
            t->style = info->dwStyle;
        if (info->fMask & MIM_MENUDATA)
            t->menuData = info->dwMenuData;
    }
    return TRUE;
}

BOOL GetMenuInfo(HMENU menu, MENUINFO* info)
{
    if (!info || info->cbSize != sizeof(MENUINFO))
        return FALSE;
    auto lock = Lock();
    Menu* m = Find(menu);
    if (!m)
        return FALSE;
    // Only the fields asked for in fMask are written; the others keep the caller's values.
    if (info->fMask & MIM_STYLE)
        info->dwStyle = m->style;
    if (info->fMask & MIM_MENUDATA)
        info->dwMenuData = m->menuData;
    return TRUE;
}

BOOL DrawMenuBar(HWND hwnd)
{
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The functions above change only the stored menu, so a window's bar shows such changes once
    // its frame is redrawn.
    win32::detail::RedrawFrame(hwnd);
    return TRUE;
}
