/*
 * Checks what ends up in a window's pixels and in its update region, reading the surface back
 * through WindowSurfaces. The first test paints a parent with text and a blended square beside a
 * framed child, then compares selected pixels with computed colours. Its window procedures get
 * their fonts and the child handle through one global pointer, which must be set before the
 * windows are created and cleared before the scene goes away. The second test drives invalidation,
 * validation and scrolling, and checks that regions keep their exact shape instead of growing to a
 * bounding box.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GdiTestSupport.h"
#include "Win32TestSupport.h"
#include "gdi/WindowSurfaces.h"

using gditest::FreeTypeRef;
using win32test::Pump;
using win32test::Recorder;
using win32test::Win32Test;

namespace {

struct Scene
{
    HFONT sans = nullptr;
    HFONT serif = nullptr;
    HWND child = nullptr;
};

// Points at a Scene on the running test's stack. While it is null, SceneProc hands every message
// to DefWindowProcW.
Scene* g_scene = nullptr;

// A window that paints a framed child's parent: text in two fonts and an
// alpha-blended square.
LRESULT SceneProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Messages can arrive during window creation, before scene.child is set.
    if (msg != WM_PAINT || !g_scene || hwnd == g_scene->child)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, g_scene->sans);
    TextOutW(dc, 10, 10, u"Sans", 4);
    SelectObject(dc, g_scene->serif);
    TextOutW(dc, 10, 40, u"Serif", 5);
    SelectObject(dc, old);
    // A 20 by 20 square of premultiplied half-transparent red.
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bi{};
    // The negative height makes the bitmap top-down, with 32 bits per pixel.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 20, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Premultiplied means the red channel already carries the alpha: 0x80 for both is full red at
    // about half opacity.
    for (int i = 0; i < 400; ++i)
        static_cast<uint32_t*>(bits)[i] = 0x80800000u;
    HGDIOBJ oldBm = SelectObject(mem, bm);
    // A constant alpha of 255 changes nothing, so the bitmap's own alpha alone decides the blend.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, 150, 10, 20, 20, mem, 0, 0, 20, 20, bf);
    // The bitmap has to leave the memory context before it can be deleted.
    SelectObject(mem, oldBm);
    DeleteObject(bm);
    DeleteDC(mem);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Draws just the one-pixel border; the white inside comes from the class background brush.
        FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

TEST_F(Win32Test, HeadlessWindowSurfaceShowsBackgroundChildTextAndBlend)
{
    ASSERT_EQ(AddFontResourceExW(gditest::kSansFileW, FR_PRIVATE, nullptr), 1);
    ASSERT_EQ(AddFontResourceExW(gditest::kSerifFileW, FR_PRIVATE, nullptr), 1);
    Scene scene;
    scene.sans = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, ANTIALIASED_QUALITY, 0, u"DejaVu Sans");
    scene.serif = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, ANTIALIASED_QUALITY, 0, u"DejaVu Serif");
    // Set ahead of window creation, since a visible window may be asked to paint from then on.
    g_scene = &scene;
    WNDCLASSW wc{};
    wc.lpfnWndProc = SceneProc;
    wc.lpszClassName = u"VoskSceneWindow";
    wc.hbrBackground = CreateSolidBrush(RGB(200, 220, 240));
    ASSERT_TRUE(RegisterClassW(&wc));
    WNDCLASSW cc{};
    cc.lpfnWndProc = ChildProc;
    cc.lpszClassName = u"VoskSceneChild";
    cc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    ASSERT_TRUE(RegisterClassW(&cc));
    // WS_CLIPCHILDREN keeps the parent's painting off the child. A plain WS_POPUP has no border,
    // so client and window coordinates match, and the surface is the full 200 by 120.
    HWND top = CreateWindowExW(0, u"VoskSceneWindow", u"scene", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 200,
                               120, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    scene.child = CreateWindowExW(0, u"VoskSceneChild", u"", WS_CHILD | WS_VISIBLE, 100, 60, 60, 40, top, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(scene.child, nullptr);
    // UpdateWindow delivers a pending WM_PAINT directly, so both windows have painted before the
    // surface is read.
    UpdateWindow(top);
    UpdateWindow(scene.child);
    Pump();

    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(win32::WindowSurfaces::Read(top, &w, &h, &px));
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 120);
    // Pixels are stored row by row; the top byte is masked off because the checks concern colour
    // alone.
    auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)] & 0x00FFFFFF; };
    const uint32_t background = 0xC8DCF0; // RGB(200, 220, 240)
    EXPECT_EQ(at(5, 100), background);
    EXPECT_EQ(at(199, 0), background);
    // The child: white inside a black one-pixel frame, at its place.
    EXPECT_EQ(at(100, 60), 0u);
    // The child covers columns 100 to 159 and rows 60 to 99, so this is its last pixel and column
    // 160 is parent again.
    EXPECT_EQ(at(159, 99), 0u);
    EXPECT_EQ(at(130, 80), 0xFFFFFFu);
    EXPECT_EQ(at(99, 80), background);
    EXPECT_EQ(at(160, 80), background);
    // The blend: half red over the background, premultiplied.
    auto channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
    const uint32_t blended = at(160, 20);
    // Red is 128 + 200 * 127 / 255, about 228; green and blue keep just the background's share,
    // about 110 and 120. One step of rounding is allowed.
    EXPECT_NEAR(channel(blended, 16), 0x80 + (200 * 127 + 127) / 255, 1);
    EXPECT_NEAR(channel(blended, 8), (220 * 127 + 127) / 255, 1);
    EXPECT_NEAR(channel(blended, 0), (240 * 127 + 127) / 255, 1);
    // Text: ink only inside each line's cell, with anti-aliased grey levels.
    FreeTypeRef sans(gditest::kSansFile, 16), serif(gditest::kSerifFile, 20);
    // Counts pure black as dark and anything that is neither black nor background as grey. The
    // area must lie inside the window, since at() does not check its bounds.
    auto ink = [&](int left, int top, int width, int height, int* dark, int* grey) {
        *dark = *grey = 0;
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                const uint32_t p = at(x, y);
                *dark += p == 0;
                *grey += p != 0 && p != background;
            }
        }
    };
    int dark, grey;
    ink(10, 10, sans.Width(U"Sans"), sans.Height(), &dark, &grey);
    EXPECT_GT(dark, 10);
    EXPECT_GT(grey, 10);
    ink(10, 40, serif.Width(U"Serif"), serif.Height(), &dark, &grey);
    EXPECT_GT(dark, 10);
    EXPECT_GT(grey, 10);
    // Nothing drawn between the two lines' cells or right of them.
    ink(10 + sans.Width(U"Sans") + 1, 10, 30, sans.Height(), &dark, &grey);
    EXPECT_EQ(dark + grey, 0);
    // The system region of a paint context is the window's visible area on the screen.
    HDC dc = GetDC(top);
    HRGN sys = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetRandomRgn(dc, sys, SYSRGN), 1);
    // The region is in screen coordinates, so the window's origin of 100,100 is added to each
    // client point.
    EXPECT_FALSE(PtInRegion(sys, 100 + 120, 100 + 80)); // under the child
    EXPECT_TRUE(PtInRegion(sys, 100 + 5, 100 + 5));
    ReleaseDC(top, dc);
    DeleteObject(sys);

    // Cleared before the window is destroyed, so no later message can reach the fonts through the
    // scene.
    g_scene = nullptr;
    DestroyWindow(top);
    EXPECT_FALSE(win32::WindowSurfaces::Read(top, &w, &h, &px));
    // A class can be unregistered only once its windows are gone. The background brush is deleted
    // after that, because the class refers to it.
    UnregisterClassW(u"VoskSceneWindow", nullptr);
    UnregisterClassW(u"VoskSceneChild", nullptr);
    DeleteObject(wc.hbrBackground);
    DeleteObject(scene.sans);
    DeleteObject(scene.serif);
}

TEST_F(Win32Test, UpdateRegionsKeepTheirShapeAndScrollingMovesPixels)
{
    HWND hwnd = TopLevel(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    Pump();
    // Starts from an empty update region, so the two rectangles below are all it contains.
    ValidateRect(hwnd, nullptr);
    // Two separate invalid rectangles: the paint context draws only there.
    RECT a{0, 0, 10, 10}, b{50, 50, 60, 60};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    // GetUpdateRgn fills an existing region, so one is created first and reused for the later
    // queries.
    HRGN upd = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(hwnd, upd, FALSE), COMPLEXREGION);
    // The point lies inside the bounding box of both rectangles but in neither of them.
    EXPECT_FALSE(PtInRegion(upd, 30, 30));
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    ASSERT_NE(dc, nullptr);
    // rcPaint can hold just one rectangle, so it is the bounding box, while the clip region keeps
    // the two pieces.
    const RECT box{0, 0, 60, 60};
    EXPECT_TRUE(EqualRect(&ps.rcPaint, &box));
    RECT clip;
    EXPECT_EQ(GetClipBox(dc, &clip), COMPLEXREGION);
    RECT all{0, 0, 100, 100};
    // The fill covers the whole client area, yet only the two invalid squares may turn white: 5,5
    // does and 30,30 stays 0.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(hwnd, &ps);
    std::vector<uint32_t> px;
    int w, h;
    ASSERT_TRUE(win32::WindowSurfaces::Read(hwnd, &w, &h, &px));
    EXPECT_EQ(px[5 * 100 + 5] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(px[30 * 100 + 30] & 0xFFFFFF, 0u);
    // Validating a middle band leaves two pieces, not the bounding box.
    InvalidateRect(hwnd, nullptr, FALSE);
    RECT band{0, 40, 100, 60};
    ValidateRect(hwnd, &band);
    // Rows 0 to 39 and 60 to 99 remain invalid, hence a complex region without the point 50,50.
    EXPECT_EQ(GetUpdateRgn(hwnd, upd, FALSE), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(upd, 50, 50));
    EXPECT_TRUE(PtInRegion(upd, 50, 70));
    ValidateRect(hwnd, nullptr);
    // Scrolling up by 10 moves the pixels and invalidates the uncovered strip.
    dc = GetDC(hwnd);
    // A one-pixel marker line at row 20, which the scroll by -10 must carry to row 10.
    RECT row{0, 20, 100, 21};
    FillRect(dc, &row, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    ReleaseDC(hwnd, dc);
    RECT uncovered;
    EXPECT_EQ(ScrollWindowEx(hwnd, 0, -10, nullptr, nullptr, upd, &uncovered, SW_INVALIDATE), SIMPLEREGION);
    // Moving 100 rows up by 10 leaves rows 90 to 99 without source pixels; SW_INVALIDATE makes
    // exactly that strip the update region.
    const RECT strip{0, 90, 100, 100};
    EXPECT_TRUE(EqualRect(&uncovered, &strip));
    ASSERT_TRUE(win32::WindowSurfaces::Read(hwnd, &w, &h, &px));
    EXPECT_EQ(px[10 * 100 + 50] & 0xFFFFFF, 0x808080u);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    EXPECT_TRUE(EqualRect(&update, &strip));
    // InvalidateRgn adds exactly the region.
    ValidateRect(hwnd, nullptr);
    HRGN r = CreateRectRgn(5, 5, 8, 8);
    EXPECT_TRUE(InvalidateRgn(hwnd, r, FALSE));
    EXPECT_EQ(GetUpdateRgn(hwnd, upd, FALSE), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(upd, r));
    // A value that is no region handle must be refused.
    EXPECT_FALSE(InvalidateRgn(hwnd, reinterpret_cast<HRGN>(0x99), FALSE));
    DeleteObject(r);
    DeleteObject(upd);
}
