#pragma once
// A fixture for the control tests: a shown top-level window of a recording
// class as every control's parent, and helpers that drive controls with
// synthetic input and read back what the parent was told.

#include <string>
#include <vector>

#include "CommonControls.h"
#include "Win32Controls.h"
#include "Win32TestSupport.h"
#include "gdi/WindowSurfaces.h"

namespace controltest {

class ControlTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        const INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_TAB_CLASSES |
                                                                          ICC_ANIMATE_CLASS | ICC_BAR_CLASSES |
                                                                          ICC_DATE_CLASSES};
        InitCommonControlsEx(&init);
        parent = TopLevel(100, 100, 600, 400, WS_POPUP | WS_VISIBLE);
        SetForegroundWindow(parent);
        win32test::Pump();
        win32test::Recorder::Get().Clear();
    }

    HWND Make(LPCWSTR cls, DWORD style, LPCWSTR text = u"", int x = 10, int y = 10, int w = 120, int h = 24, int id = 7)
    {
        HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
        win32test::Pump();
        return hwnd;
    }

    // The WM_COMMAND notification codes the parent got from the control.
    std::vector<WORD> Commands(HWND control)
    {
        std::vector<WORD> codes;
        for (const win32test::Record& r : win32test::Recorder::Get().Of({WM_COMMAND}, parent)) {
            if (reinterpret_cast<HWND>(r.lParam) == control)
                codes.push_back(HIWORD(r.wParam));
        }
        return codes;
    }

    // Screen point of a point in the control's client area.
    POINT OnScreen(HWND control, int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(control, &p);
        return p;
    }

    void ClickAt(HWND control, int x, int y)
    {
        const POINT p = OnScreen(control, x, y);
        driver_->Click(p.x, p.y);
        win32test::Pump();
    }

    void Type(std::u16string_view text)
    {
        driver_->TypeText(text);
        win32test::Pump();
    }

    void Key(BYTE vk, bool shift = false, bool control = false)
    {
        if (shift)
            driver_->PressKey(VK_SHIFT);
        if (control)
            driver_->PressKey(VK_CONTROL);
        driver_->TypeKey(vk);
        if (control)
            driver_->ReleaseKey(VK_CONTROL);
        if (shift)
            driver_->ReleaseKey(VK_SHIFT);
        win32test::Pump();
    }

    static std::u16string Text(HWND hwnd)
    {
        const int n = GetWindowTextLengthW(hwnd);
        std::u16string text(static_cast<size_t>(n) + 1, u'\0');
        const int got = GetWindowTextW(hwnd, text.data(), n + 1);
        text.resize(static_cast<size_t>(got));
        return text;
    }

    // The parent's pixels as 0xRRGGBB (the parent has no frame: client = surface).
    void Capture()
    {
        RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        win32test::Pump();
        ASSERT_TRUE(win32::WindowSurfaces::Read(parent, &width, &height, &pixels));
    }
    uint32_t At(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x] & 0xFFFFFF;
    }
    static uint32_t System(int index)
    {
        const COLORREF c = GetSysColor(index);
        return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    // Pixels of the colour in the rectangle (parent coordinates).
    int Count(RECT r, uint32_t colour) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x)
                n += At(x, y) == colour ? 1 : 0;
        }
        return n;
    }

    HWND parent = nullptr;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

} // namespace controltest
