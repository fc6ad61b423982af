// Keyboard state and the translation of key presses into characters
// (a US keyboard layout).

#include <cstring>

#include "Win32.h"
#include "Win32Internal.h"
#include "WindowManager.h"

using win32::WindowManager;
using namespace win32::detail;

namespace {

bool Down(const BYTE* s, BYTE vk)
{
    return (s[vk] & 0x80) != 0;
}

// The character a key press types, or 0.
char16_t CharFor(BYTE vk, const BYTE* s, LPARAM lParam)
{
    if (vk == VK_PACKET)
        return static_cast<char16_t>((static_cast<uint64_t>(lParam) >> 32) & 0xFFFF);
    const bool shift = Down(s, VK_SHIFT);
    const bool ctrl = Down(s, VK_CONTROL);
    const bool alt = Down(s, VK_MENU);
    if (ctrl && alt)
        return 0;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl)
            return static_cast<char16_t>(vk - 'A' + 1);
        const bool upper = shift != ((s[VK_CAPITAL] & 0x01) != 0);
        return static_cast<char16_t>(upper ? vk : vk + 32);
    }
    if (vk >= '0' && vk <= '9') {
        if (ctrl)
            return 0;
        static const char16_t kShifted[] = u")!@#$%^&*(";
        return shift ? kShifted[vk - '0'] : static_cast<char16_t>(vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0));
    switch (vk) {
    case VK_SPACE:
        return u' ';
    case VK_RETURN:
        return ctrl ? u'\n' : u'\r';
    case VK_BACK:
        return ctrl ? 0x7F : 0x08;
    case VK_TAB:
        return ctrl ? 0 : u'\t';
    case VK_ESCAPE:
        return 0x1B;
    case VK_MULTIPLY:
        return u'*';
    case VK_ADD:
        return u'+';
    case VK_SUBTRACT:
        return u'-';
    case VK_DECIMAL:
        return u'.';
    case VK_DIVIDE:
        return u'/';
    default:
        break;
    }
    struct Oem
    {
        BYTE vk;
        char16_t plain, shifted, control;
    };
    static const Oem kOem[] = {
        {VK_OEM_1, u';', u':', 0},     {VK_OEM_PLUS, u'=', u'+', 0},   {VK_OEM_COMMA, u',', u'<', 0},
        {VK_OEM_MINUS, u'-', u'_', 0}, {VK_OEM_PERIOD, u'.', u'>', 0}, {VK_OEM_2, u'/', u'?', 0},
        {VK_OEM_3, u'`', u'~', 0},     {VK_OEM_4, u'[', u'{', 0x1B},   {VK_OEM_5, u'\\', u'|', 0x1C},
        {VK_OEM_6, u']', u'}', 0x1D},  {VK_OEM_7, u'\'', u'"', 0},     {VK_OEM_102, u'\\', u'|', 0x1C},
    };
    for (const Oem& o : kOem) {
        if (o.vk == vk)
            return ctrl ? o.control : (shift ? o.shifted : o.plain);
    }
    return 0;
}

} // namespace

SHORT GetKeyState(int virtualKey)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    BYTE s = wm.CurrentQueue()->keyState[virtualKey & 0xFF];
    return static_cast<SHORT>(((s & 0x80) ? 0xFF80 : 0) | (s & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    return static_cast<SHORT>((wm.asyncKeys[virtualKey & 0xFF] & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* keyState)
{
    if (!keyState)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    std::memcpy(keyState, wm.CurrentQueue()->keyState, 256);
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* keyState)
{
    if (!keyState)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    std::memcpy(wm.CurrentQueue()->keyState, keyState, 256);
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg)
        return FALSE;
    const UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_KEYUP && m != WM_SYSKEYUP)
        return FALSE;
    if (m == WM_KEYUP || m == WM_SYSKEYUP)
        return TRUE;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    win32::MessageQueue* q = wm.CurrentQueue();
    const char16_t ch = CharFor(static_cast<BYTE>(msg->wParam), q->keyState, msg->lParam);
    if (ch == 0 || (ch >= 0x20 && (static_cast<uint64_t>(msg->lParam) & kTextApart)))
        return TRUE;
    const LPARAM lp = static_cast<LPARAM>(static_cast<DWORD>(msg->lParam));
    win32::WindowRecord* w = wm.Find(msg->hwnd);
    win32::MessageQueue* target = w && w->queue ? w->queue : q;
    PostLocked(target, msg->hwnd, m == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, lp);
    return TRUE;
}
