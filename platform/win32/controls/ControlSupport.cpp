#include "internal/ControlSupport.h"

#include <mutex>

#include "Win32Gdi.h"

namespace win32::controls {

namespace {

// The clipboard of the window layer is not there yet; text moves through
// this process-wide buffer meanwhile.
std::mutex g_clipboardMutex;
std::u16string g_clipboardText;
bool g_clipboardHasText = false;

// Each thread measures on a memory context of its own.
HDC MeasuringDC()
{
    thread_local HDC dc = CreateCompatibleDC(nullptr);
    return dc;
}

} // namespace

DWORD StyleOf(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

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
    return metrics.tmHeight > 0 ? static_cast<int>(metrics.tmHeight) : 16;
}

void ClipboardPutText(std::u16string_view text)
{
    std::lock_guard<std::mutex> lock(g_clipboardMutex);
    g_clipboardText.assign(text);
    g_clipboardHasText = true;
}

bool ClipboardGetText(std::u16string* text)
{
    std::lock_guard<std::mutex> lock(g_clipboardMutex);
    if (!g_clipboardHasText)
        return false;
    *text = g_clipboardText;
    return true;
}

bool KeyDown(int vk)
{
    return (GetKeyState(vk) & 0x8000) != 0;
}

} // namespace win32::controls
