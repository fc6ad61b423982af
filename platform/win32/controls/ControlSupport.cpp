#include "internal/ControlSupport.h"

#include <mutex>

namespace win32::controls {

namespace {

// The clipboard of the window layer is not there yet; text moves through
// this process-wide buffer meanwhile.
std::mutex g_clipboardMutex;
std::u16string g_clipboardText;
bool g_clipboardHasText = false;

// Measurement without the drawing layer: a fixed cell per character, which
// is what the system font's average character gives.
constexpr int kCellWidth = 7;
constexpr int kCellHeight = 16;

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

int TextWidth(HFONT, std::u16string_view text)
{
    return static_cast<int>(text.size()) * kCellWidth;
}

int LineHeight(HFONT)
{
    return kCellHeight;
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
