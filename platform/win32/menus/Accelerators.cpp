// Accelerator tables: key presses that stand for menu commands.

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Win32.h"
#include "Win32Menus.h"

namespace {

struct Tables
{
    std::mutex mutex;
    std::unordered_map<HACCEL, std::vector<ACCEL>> map;
    // Handles are plain numbers counted upwards and not reused, so a destroyed table's handle
    // finds nothing rather than a newer table.
    uintptr_t next = 0x38000;
};

Tables& TheTables()
{
    static auto* t = new Tables;
    return *t;
}

bool Down(int vk)
{
    // The high bit tells that the key is down; the low bit is the toggle state and is ignored.
    return (GetKeyState(vk) & 0x8000) != 0;
}

} // namespace

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count)
{
    if (!entries || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Tables& t = TheTables();
    std::lock_guard<std::mutex> lock(t.mutex);
    HACCEL h = reinterpret_cast<HACCEL>(t.next);
    t.next += 4;
    // The entries are copied, so the caller may free its array.
    t.map[h].assign(entries, entries + count);
    return h;
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    Tables& t = TheTables();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.map.erase(table) ? TRUE : FALSE;
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, MSG* msg)
{
    if (!msg || !hwnd)
        return 0;
    const UINT m = msg->message;
    const bool key = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    const bool chr = m == WM_CHAR || m == WM_SYSCHAR;
    if (!key && !chr)
        return 0;
    // Matching works on a copy, because SendMessageW below may run code that creates or destroys
    // tables, and the mutex cannot be locked twice by one thread.
    std::vector<ACCEL> entries;
    {
        Tables& t = TheTables();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.map.find(table);
        if (it == t.map.end())
            return 0;
        entries = it->second;
    }
    const bool shift = Down(VK_SHIFT), control = Down(VK_CONTROL), alt = Down(VK_MENU);
    for (const ACCEL& a : entries) {
        if (a.fVirt & FVIRTKEY) {
            // Virtual keys match with exactly the modifiers named.
            if (!key || msg->wParam != a.key)
                continue;
            // An entry for Ctrl+S does not match Ctrl+Shift+S.
            if (shift != ((a.fVirt & FSHIFT) != 0) || control != ((a.fVirt & FCONTROL) != 0) ||
                alt != ((a.fVirt & FALT) != 0))
                continue;
        } else {
            if (!chr || msg->wParam != a.key)
                continue;
            // For character entries only Alt is compared; Shift already shows in the character
            // itself.
            if (((a.fVirt & FALT) != 0) != alt)
                continue;
        }
        // The high word 1 marks an accelerator, where a menu choice has 0. It is sent, not posted,
        // so the command has been handled when 1 is returned, and the first matching entry wins.
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
