/*
 * Gives the controls their common services: finding and notifying the parent, measuring text, and
 * exchanging text with the clipboard. Measuring works without a window's context, so a control can
 * lay itself out outside a paint.
 */
#include "internal/ControlSupport.h"

#include <cstring>

#include "Win32Clipboard.h"
#include "Win32Gdi.h"
#include "Win32Log.h"

namespace win32::controls {

namespace {

// Each thread measures on a memory context of its own.
HDC MeasuringDC()
{
    // Created at a thread's first measurement and then reused; the functions that select a font
    // into it put the old one back.
    thread_local HDC dc = CreateCompatibleDC(nullptr);
    return dc;
}

} // namespace

DWORD StyleOf(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

// A window without WS_CHILD reports to its owner instead, so popups can notify someone too.
HWND ParentOf(HWND hwnd)
{
    if (StyleOf(hwnd) & WS_CHILD)
        return GetParent(hwnd);
    return GetWindow(hwnd, GW_OWNER);
}

LRESULT NotifyParent(HWND hwnd, WORD code)
{
    HWND parent = ParentOf(hwnd);
    if (!parent)
        return 0;
    const int id = GetDlgCtrlID(hwnd);
    return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT NotifyParentHeader(HWND hwnd, UINT code)
{
    HWND parent = ParentOf(hwnd);
    if (!parent)
        return 0;
    NMHDR header{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
    return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

HGDIOBJ ControlFont(HFONT font)
{
    return font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT);
}

int TextWidth(HFONT font, std::u16string_view text)
{
    // Empty text has no width, and its data pointer may be null.
    if (text.empty())
        return 0;
    HDC dc = MeasuringDC();
    HGDIOBJ old = SelectObject(dc, ControlFont(font));
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    return size.cx;
}

int LineHeight(HFONT font)
{
    HDC dc = MeasuringDC();
    HGDIOBJ old = SelectObject(dc, ControlFont(font));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    // The fallback keeps the height above zero for callers that step from line to line by it.
    return metrics.tmHeight > 0 ? static_cast<int>(metrics.tmHeight) : 16;
}

void ClipboardPutText(std::u16string_view text)
{
    if (!OpenClipboard(nullptr)) {
        win32::Log::Write("ClipboardPutText> the clipboard is held by another thread");
        return;
    }
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    if (auto* units = static_cast<char16_t*>(GlobalLock(block))) {
        std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
        units[text.size()] = 0;
        GlobalUnlock(block);
        // After success the system owns the block; it is freed here only when the handover fails.
        if (!SetClipboardData(CF_UNICODETEXT, block))
            GlobalFree(block);
    }
    CloseClipboard();
}

bool ClipboardGetText(std::u16string* text)
{
    if (!OpenClipboard(nullptr))
        return false;
    bool found = false;
    // The block stays the clipboard's, so the text is copied before closing and the block isn't
    // freed.
    HANDLE block = GetClipboardData(CF_UNICODETEXT);
    if (auto* units = static_cast<const char16_t*>(GlobalLock(block))) {
        // The text ends at its NUL or at the block's end, whichever comes first.
        const size_t most = GlobalSize(block) / sizeof(char16_t);
        size_t n = 0;
        while (n < most && units[n])
            ++n;
        text->assign(units, n);
        GlobalUnlock(block);
        found = true;
    }
    CloseClipboard();
    return found;
}

bool KeyDown(int vk)
{
    // The high bit means held down; the low bit is the toggle state.
    return (GetKeyState(vk) & 0x8000) != 0;
}

} // namespace win32::controls
