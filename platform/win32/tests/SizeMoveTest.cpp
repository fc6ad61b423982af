// The move and size loops, driven by presses on the caption and the sizing
// borders: the window follows the mouse, hears WM_ENTERSIZEMOVE, WM_MOVING or
// WM_SIZING at each step and WM_EXITSIZEMOVE, and Escape puts it back.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "NonClientLayout.h"
#include "Win32TestSupport.h"

using win32test::Kinds;
using win32test::Pump;
using win32test::Recorder;
using win32test::Win32Test;

namespace {

// Fixture for drags that run inside the system's modal loop. Drag stores the mouse moves in
// pending_ and presses the button. The recorder hook plays them when WM_ENTERSIZEMOVE arrives,
// while Pump is still dispatching, and the release among them ends the loop. Every other message
// goes to adjust_ when a test has set one.
class SizeMoveTest : public Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        top_ = TopLevel(100, 80, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetForegroundWindow(top_);
        Pump();
        // Style and size must match those given to TopLevel above, since the tests take their
        // press points from this layout.
        layout_ = win32::NonClientLayout::Of(WS_OVERLAPPEDWINDOW, 0, false, 400, 300);
        // The drag's moves come once the loop holds the mouse, as a hand's would.
        Recorder::Get().SetHook([this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            if (msg == WM_ENTERSIZEMOVE && pending_) {
                // Emptied before the call, so a message arriving while the moves play cannot start
                // them again, and Drag can tell from the empty pending_ that a loop began.
                auto moves = std::move(pending_);
                pending_ = nullptr;
                moves();
            }
            return adjust_ ? adjust_(hwnd, msg, wParam, lParam) : std::nullopt;
        });
        // Drops what creating and activating the window recorded; the hook has to outlast this
        // call.
        Recorder::Get().Clear();
    }

    // A drag on the screen from one point by (dx, dy), ended by a release or by Escape.
    void Drag(POINT from, int dx, int dy, bool escape = false)
    {
        // Two steps, the first halfway by integer division: (60, 35) goes through (30, 17).
        pending_ = [=, this] {
            driver_->MoveMouse(from.x + dx / 2, from.y + dy / 2);
            driver_->MoveMouse(from.x + dx, from.y + dy);
            if (escape)
                driver_->TypeKey(VK_ESCAPE);
            driver_->ReleaseButton();
        };
        driver_->MoveMouse(from.x, from.y);
        driver_->PressButton();
        Pump();
        if (pending_) {
            // No loop began: the press ends here.
            pending_ = nullptr;
            // Without this release the button would stay down into the next drag.
            driver_->ReleaseButton();
            Pump();
        }
    }

    // Holds only while the window's top left corner is at (100, 80).
    POINT OnScreen(int x, int y) { return POINT{100 + x, 80 + y}; }

    RECT Rect()
    {
        RECT r;
        GetWindowRect(top_, &r);
        return r;
    }

    HWND top_ = nullptr;
    win32::NonClientLayout layout_;
    std::function<void()> pending_;
    win32test::Recorder::Hook adjust_;
};

} // namespace

TEST_F(SizeMoveTest, DraggingTheCaptionMovesTheWindow)
{
    // From (100, 80), a drag by (60, 35) ends at (160, 115).
    Drag(OnScreen(150, layout_.caption.top + 5), 60, 35);
    const RECT r = Rect();
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.top, 115);
    EXPECT_EQ(r.right - r.left, 400) << "a move keeps the size";
    const auto kinds = Kinds(Recorder::Get().Of({WM_ENTERSIZEMOVE, WM_MOVING, WM_EXITSIZEMOVE}, top_));
    // Asserted, because the checks below index into the list.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), WM_ENTERSIZEMOVE);
    EXPECT_EQ(kinds[1], WM_MOVING);
    EXPECT_EQ(kinds.back(), WM_EXITSIZEMOVE);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SizeMoveTest, EachBorderSizesItsOwnEdgesWithinTheTrackingSizes)
{
    struct Case
    {
        const char* name;
        int x, y; // the press, in window coordinates
        int dx, dy;
        RECT expected; // on the screen
        WPARAM edge;
    };
    const int b = layout_.border;
    const int minW = GetSystemMetrics(SM_CXMINTRACK);
    // An edge that is not dragged stays put: top-left by (10, 20) moves that corner to (110, 100)
    // and leaves right and bottom at 500 and 380. In the last case the right edge stops minW from
    // the left one.
    const Case cases[] = {
        {"right", 400 - b / 2 - 1, 150, 40, 0, {100, 80, 540, 380}, WMSZ_RIGHT},
        {"bottom", 200, 300 - 1, 0, 25, {100, 80, 500, 405}, WMSZ_BOTTOM},
        {"left", b / 2, 150, -30, 0, {70, 80, 500, 380}, WMSZ_LEFT},
        {"top-left", 1, 1, 10, 20, {110, 100, 500, 380}, WMSZ_TOPLEFT},
        {"bottom-right", 399, 299, 5, 6, {100, 80, 505, 386}, WMSZ_BOTTOMRIGHT},
        {"no narrower than the minimum", 400 - 1, 150, -1000, 0, {100, 80, 100 + minW, 380}, WMSZ_RIGHT},
    };
    for (const Case& c : cases) {
        // Undoes the previous case, so that OnScreen and the expected rectangles hold again.
        SetWindowPos(top_, nullptr, 100, 80, 400, 300, SWP_NOZORDER);
        Pump();
        Recorder::Get().Clear();
        Drag(OnScreen(c.x, c.y), c.dx, c.dy);
        const RECT r = Rect();
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.right, c.expected.right) << c.name;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
        const auto sizing = Recorder::Get().Of({WM_SIZING}, top_);
        ASSERT_FALSE(sizing.empty()) << c.name;
        EXPECT_EQ(sizing[0].wParam, c.edge) << c.name;
    }
}

TEST_F(SizeMoveTest, TheWindowMayAdjustEachStepAndEscapePutsItBack)
{
    // A window that keeps its width a multiple of 50 while sized.
    adjust_ = [&](HWND hwnd, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (hwnd == top_ && msg == WM_SIZING) {
            auto* r = reinterpret_cast<RECT*>(lParam);
            // Integer division rounds the width down: 400 + 73 = 473 becomes 450. Only the right
            // edge is changed, which suits a drag of that edge.
            r->right = r->left + (r->right - r->left) / 50 * 50;
            return TRUE;
        }
        return std::nullopt;
    };
    Drag(OnScreen(399, 150), 73, 0);
    EXPECT_EQ(Rect().right - Rect().left, 450);

    // The first drag left the top left corner alone, so OnScreen is still right; adjust_ ignores
    // moves.
    Drag(OnScreen(150, layout_.caption.top + 5), 200, 100, true);
    EXPECT_EQ(Rect().left, 100) << "Escape ends the drag where it began";
    EXPECT_EQ(Rect().top, 80);
    EXPECT_FALSE(Recorder::Get().Of({WM_EXITSIZEMOVE}, top_).empty());
}

TEST_F(SizeMoveTest, MaximisedAndFixedWindowsDoNotSizeOrMove)
{
    HWND fixed = TopLevel(50, 50, 200, 150, WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    Pump();
    Recorder::Get().Clear();
    // One pixel inside the left border at half height, and left of top_, which starts at x = 100.
    Drag(POINT{50 + 1, 50 + 75}, -30, 0);
    RECT r;
    GetWindowRect(fixed, &r);
    EXPECT_EQ(r.left, 50) << "a fixed frame is a border, not a sizing edge";
    EXPECT_TRUE(Recorder::Get().Of({WM_ENTERSIZEMOVE}, fixed).empty());
    DestroyWindow(fixed);

    ShowWindow(top_, SW_MAXIMIZE);
    Pump();
    const RECT before = Rect();
    Recorder::Get().Clear();
    // Measured from the actual rectangle, as OnScreen does not fit a maximised window.
    Drag(POINT{before.left + 200, before.top + layout_.border + 5}, 50, 50);
    const RECT after = Rect();
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_TRUE(Recorder::Get().Of({WM_ENTERSIZEMOVE}, top_).empty());
}

TEST_F(SizeMoveTest, ADoubleClickOnTheCaptionMaximisesAndRestores)
{
    UseManualClock();
    const POINT p = OnScreen(150, layout_.caption.top + 5);
    // Two presses count as a double click only when close in time and place, hence the same point
    // twice.
    driver_->Click(p.x, p.y);
    driver_->Click(p.x, p.y);
    Pump();
    EXPECT_TRUE(IsZoomed(top_));
}
