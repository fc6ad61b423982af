/*
 * Exercises the path from invalidation to painting: rectangles given to InvalidateRect gather into
 * one update area, which surfaces as a WM_PAINT and is cleared by BeginPaint or ValidateRect. The
 * tests read the messages that reached the windows from a shared recorder, so they pump and clear
 * it before the step they measure. One test also installs its own source of paint device contexts
 * to see what is acquired and released.
 */
#include <gtest/gtest.h>

#include "PaintDCProvider.h"
#include "Win32TestSupport.h"

using win32test::Kinds;
using win32test::Pump;
using win32test::Record;
using win32test::Recorder;
using win32test::Win32Test;

namespace {

// Stands in for the real source of device contexts. It hands out the address of its own token as
// the handle, which lets the test recognise it without any drawing surface behind it.
class CountingProvider : public win32::PaintDCProvider
{
public:
    HDC AcquirePaintDC(HWND, const RECT& rect) override
    {
        ++acquired;
        last = rect;
        return reinterpret_cast<HDC>(&token);
    }
    void ReleasePaintDC(HWND, HDC dc) override
    {
        // Only the handle given out above counts as a release, so a wrong handle shows up as a
        // missing count.
        if (dc == reinterpret_cast<HDC>(&token))
            ++released;
    }
    // Its value is not used; the address serves as the handle.
    int token = 0;
    int acquired = 0;
    int released = 0;
    RECT last{};
};

} // namespace

TEST_F(Win32Test, PaintRectangleCoversEveryInvalidation)
{
    HWND hwnd = TopLevel(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    // Lets the window's first paint run and then forgets it, so only the invalidations below are
    // measured.
    Pump();
    Recorder::Get().Clear();
    CountingProvider provider;
    win32::PaintDCProvider::Install(&provider);
    RECT a{10, 10, 20, 20};
    RECT b{50, 5, 60, 15};
    InvalidateRect(hwnd, &a, FALSE);
    // One of the two calls asks for erasing, and that is enough for the whole update area to be
    // erased.
    InvalidateRect(hwnd, &b, TRUE);
    RECT update;
    // FALSE keeps this query from erasing, so the single WM_ERASEBKGND counted below comes from
    // BeginPaint.
    ASSERT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    EXPECT_EQ(dc, reinterpret_cast<HDC>(&provider.token));
    // The smallest box around both: left min(10, 50) = 10, top min(10, 5) = 5, right max(20, 60) =
    // 60, bottom max(20, 15) = 20.
    RECT expected{10, 5, 60, 20};
    EXPECT_TRUE(EqualRect(&ps.rcPaint, &expected));
    EXPECT_TRUE(EqualRect(&update, &expected));
    EXPECT_TRUE(EqualRect(&provider.last, &expected));
    // The background was asked to erase itself; the default with no brush did not.
    EXPECT_EQ(Recorder::Get().Of({WM_ERASEBKGND}, hwnd).size(), 1u);
    EXPECT_TRUE(ps.fErase);
    EndPaint(hwnd, &ps);
    EXPECT_EQ(provider.released, 1);
    // The provider is a local variable, so it is taken out before it goes out of scope.
    win32::PaintDCProvider::Install(nullptr);
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
    // Invalidation is clipped to the client area; nothing outside it counts.
    RECT outside{400, 400, 500, 500};
    InvalidateRect(hwnd, &outside, FALSE);
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
}

TEST_F(Win32Test, ChildrenRepaintUnlessTheParentClipsThem)
{
    struct Case
    {
        DWORD parentStyle;
        bool childPainted;
    };
    for (Case c : {Case{WS_POPUP | WS_VISIBLE, true}, Case{WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, false}}) {
        HWND parent = TopLevel(0, 0, 300, 200, c.parentStyle);
        // This child lies wholly inside the invalidated 100 by 100 corner; the second one starts
        // at x = 200 and must stay untouched in both cases.
        HWND child = Child(parent, 1, 10, 10, 50, 50);
        HWND away = Child(parent, 2, 200, 100, 50, 50);
        Pump();
        Recorder::Get().Clear();
        RECT r{0, 0, 100, 100};
        InvalidateRect(parent, &r, FALSE);
        Pump();
        auto paints = Recorder::Get().Of({WM_PAINT});
        ASSERT_FALSE(paints.empty());
        // The parent first, then its children.
        EXPECT_EQ(paints[0].hwnd, parent);
        EXPECT_EQ(!Recorder::Get().Of({WM_PAINT}, child).empty(), c.childPainted);
        EXPECT_TRUE(Recorder::Get().Of({WM_PAINT}, away).empty());
        // Takes both children with it, so the next case starts without leftover windows.
        DestroyWindow(parent);
    }
}

TEST_F(Win32Test, HiddenWindowsDoNotPaintAndShowingPaintsThem)
{
    HWND hwnd = TopLevel(0, 0, 300, 200, WS_POPUP);
    InvalidateRect(hwnd, nullptr, FALSE);
    MSG msg;
    // PM_NOREMOVE only looks, so the later checks see the same state. The invalidation of a hidden
    // window must not produce a paint message.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ShowWindow(hwnd, SW_SHOWNA);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, hwnd);
    // UpdateWindow paints at once, past the queue.
    Recorder::Get().Clear();
    UpdateWindow(hwnd);
    EXPECT_EQ(Recorder::Get().Of({WM_PAINT}, hwnd).size(), 1u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    // A validated window has nothing to paint.
    InvalidateRect(hwnd, nullptr, FALSE);
    ValidateRect(hwnd, nullptr);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    // Hiding a child repaints what it covered.
    HWND child = Child(hwnd, 1, 10, 10, 20, 20);
    // Uses up the paints caused by creating the child, so the update area found after hiding it
    // comes from the hiding alone.
    Pump();
    ShowWindow(child, SW_HIDE);
    RECT update;
    ASSERT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    // The child's place in its parent: 10,10 plus its size of 20 by 20.
    RECT covered{10, 10, 30, 30};
    EXPECT_TRUE(EqualRect(&update, &covered));
}
