// The common dialogs' class, modal loop and observer.

#include "internal/CommonDialog.h"

#include <utility>

#include "Win32Controls.h"
#include "Win32Dialogs.h"
#include "Win32Log.h"

namespace win32::dialogs {

namespace {

thread_local std::function<void(HWND)> t_observer;

LRESULT CommonDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* handler = reinterpret_cast<DialogHandler*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        handler = cs ? static_cast<DialogHandler*>(cs->lpCreateParams) : nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handler));
    }
    if (handler) {
        LRESULT result = 0;
        if (handler->Handle(hwnd, msg, wParam, lParam, &result))
            return result;
    }
    switch (msg) {
    case DM_GETDEFID:
        return MAKELONG(IDOK, DC_HASDEFID);
    case WM_CLOSE:
        // Closing is cancelling; the dialog's owner of the loop destroys it.
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterCommonDialogClass()
{
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_GLOBALCLASS;
        wc.lpfnWndProc = &CommonDialogProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = kCommonDialogClass;
        if (!RegisterClassExW(&wc)) {
            Log::Write("CommonDialog> the dialog class could not be registered");
            return false;
        }
        return true;
    }();
    (void)registered;
}

} // namespace

HWND CreateCommonDialog(DialogHandler* handler, HWND owner, std::u16string_view title, int clientWidth,
                        int clientHeight)
{
    RegisterCommonDialogClass();
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner)
        GetWindowRect(owner, &around);
    int x = around.left + ((around.right - around.left) - width) / 2;
    int y = around.top + ((around.bottom - around.top) - height) / 2;
    // Never above or left of the screen, where the caption could not be reached.
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    const std::u16string text(title);
    return CreateWindowExW(kExStyle, kCommonDialogClass, text.c_str(), kStyle, x, y, width, height, owner, nullptr,
                           nullptr, handler);
}

HWND AddControl(HWND dialog, LPCWSTR cls, std::u16string_view text, DWORD style, int x, int y, int w, int h, int id)
{
    const std::u16string t(text);
    HWND control = CreateWindowExW(0, cls, t.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog,
                                   reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    if (!control)
        Log::Write("CommonDialog> a control of the dialog could not be made");
    return control;
}

bool RunModal(HWND dialog, HWND owner, HWND focus, const bool* done)
{
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    if (focus)
        SetFocus(focus);
    UpdateWindow(dialog);
    if (t_observer) {
        // A copy: the observer may replace itself.
        std::function<void(HWND)> observer = t_observer;
        observer(dialog);
    }
    MSG msg;
    while (!*done && IsWindow(dialog)) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    if (owner && IsWindow(owner))
        SetActiveWindow(owner);
    return *done;
}

std::string Narrow(std::u16string_view text)
{
    if (text.empty())
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string Wide(std::string_view text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::u16string WindowText(HWND hwnd)
{
    const int n = GetWindowTextLengthW(hwnd);
    if (n <= 0)
        return {};
    std::u16string out(static_cast<size_t>(n) + 1, u'\0');
    const int got = GetWindowTextW(hwnd, out.data(), n + 1);
    out.resize(static_cast<size_t>(got > 0 ? got : 0));
    return out;
}

} // namespace win32::dialogs

void win32::SetCommonDialogObserver(std::function<void(HWND dialog)> observer)
{
    win32::dialogs::t_observer = std::move(observer);
}
