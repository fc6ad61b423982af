// The scroll bars of ordinary windows (WS_VSCROLL, WS_HSCROLL): drawn in the
// non-client area from the window's scroll state, and turned by presses and
// drags into WM_VSCROLL and WM_HSCROLL for the window itself.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "ControlTestSupport.h"

using controltest::ControlTest;
using win32test::Pump;
using win32test::Recorder;

namespace {

using Codes = std::vector<std::pair<WORD, WORD>>;

class WindowBars : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // 200 x 150 at (20, 20) of the parent, no border: the bars take the right and bottom edges.
        view = Child(parent, 5, 20, 20, 200, 150, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL);
        ASSERT_NE(view, nullptr);
        bar = GetSystemMetrics(SM_CXVSCROLL);
        hbar = GetSystemMetrics(SM_CYHSCROLL);
        SCROLLINFO v{sizeof(v), SIF_ALL, 0, 100, 10, 0, 0};
        SetScrollInfo(view, SB_VERT, &v, TRUE);
        SCROLLINFO h{sizeof(h), SIF_ALL, 0, 50, 25, 0, 0};
        SetScrollInfo(view, SB_HORZ, &h, TRUE);
        Pump();
        Recorder::Get().Clear();
    }
    // The codes and positions the window itself got, and that each came without a control.
    Codes Scrolls(UINT msg)
    {
        Codes out;
        for (const auto& r : Recorder::Get().Of({msg}, view)) {
            out.emplace_back(LOWORD(r.wParam), HIWORD(r.wParam));
            EXPECT_EQ(r.lParam, 0);
        }
        return out;
    }
    // A screen point of a point in window coordinates.
    POINT Screen(int x, int y)
    {
        RECT frame;
        GetWindowRect(view, &frame);
        return POINT{frame.left + x, frame.top + y};
    }
    void Click(int x, int y)
    {
        const POINT p = Screen(x, y);
        driver_->Click(p.x, p.y);
        Pump();
    }

    HWND view = nullptr;
    int bar = 0;
    int hbar = 0;
};

TEST_F(WindowBars, TheBarsTakeTheirRoomAndShowTheState)
{
    RECT client;
    GetClientRect(view, &client);
    EXPECT_EQ(client.right, 200 - bar);
    EXPECT_EQ(client.bottom, 150 - hbar);
    Capture();
    // The vertical bar: arrows at both ends, the thumb under the top arrow, the track below it.
    const int x = 20 + 200 - bar / 2;
    EXPECT_EQ(At(x, 20 + bar + 3), System(COLOR_BTNFACE));            // thumb
    EXPECT_EQ(At(x, 20 + 100), System(COLOR_SCROLLBAR));              // track
    EXPECT_EQ(At(20 + 200 - 2, 20 + 150 - 2), System(COLOR_BTNFACE)); // size box
    // The thumb follows the position.
    SetScrollPos(view, SB_VERT, 91, TRUE);
    Capture();
    EXPECT_EQ(At(x, 20 + bar + 3), System(COLOR_SCROLLBAR));
    EXPECT_EQ(At(x, 20 + 150 - hbar - bar - 3), System(COLOR_BTNFACE));
    // Nothing to scroll: no thumb.
    SCROLLINFO none{sizeof(none), SIF_RANGE, 0, 0, 0, 0, 0};
    SetScrollInfo(view, SB_VERT, &none, TRUE);
    Capture();
    for (int y = 20 + bar + 1; y < 20 + 150 - hbar - bar - 1; ++y)
        ASSERT_EQ(At(x, y), System(COLOR_SCROLLBAR)) << y;
}

TEST_F(WindowBars, PressesOnArrowsAndTrackScrollTheWindow)
{
    const int vx = 200 - bar / 2;
    Click(vx, 3);                         // up arrow
    Click(vx, 150 - hbar - 3);            // down arrow
    Click(vx, 100);                       // the track below the thumb
    Click(200 - bar - 3, 150 - hbar / 2); // right arrow of the horizontal bar
    EXPECT_EQ(Scrolls(WM_VSCROLL), (Codes{{SB_LINEUP, 0},
                                          {SB_ENDSCROLL, 0},
                                          {SB_LINEDOWN, 0},
                                          {SB_ENDSCROLL, 0},
                                          {SB_PAGEDOWN, 0},
                                          {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(Scrolls(WM_HSCROLL), (Codes{{SB_LINERIGHT, 0}, {SB_ENDSCROLL, 0}}));
    // Scrolling goes by the system command, which the window could intercept.
    const auto commands = Recorder::Get().Of({WM_SYSCOMMAND}, view);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].wParam & 0xFFF0, SC_VSCROLL);
    EXPECT_EQ(commands[3].wParam & 0xFFF0, SC_HSCROLL);
    EXPECT_EQ(GetCapture(), nullptr);
    // The client area is not a bar.
    Recorder::Get().Clear();
    Click(50, 50);
    EXPECT_TRUE(Scrolls(WM_VSCROLL).empty());
}

TEST_F(WindowBars, DraggingTheThumbTracksItAndTheWindowReadsTheTrackingPosition)
{
    std::vector<int> seen;
    Recorder::Get().SetHook([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == view && msg == WM_VSCROLL && LOWORD(wParam) == SB_THUMBTRACK) {
            SCROLLINFO si{sizeof(si), SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
            GetScrollInfo(view, SB_VERT, &si);
            seen.push_back(si.nTrackPos);
            EXPECT_EQ(si.nPos, 0); // the window moves the position itself
        }
        return std::nullopt;
    });
    const POINT grab = Screen(200 - bar / 2, bar + 4);
    driver_->MoveMouse(grab.x, grab.y);
    driver_->PressButton();
    driver_->MoveMouse(grab.x, grab.y + 20);
    // Past the end: the last position. The input is queued before the press is
    // read, so it stays over the parent, which has it until the capture takes it.
    driver_->MoveMouse(grab.x, grab.y + 200);
    driver_->ReleaseButton();
    Pump();
    Recorder::Get().SetHook(nullptr);
    const Codes codes = Scrolls(WM_VSCROLL);
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(codes[0].first, SB_THUMBTRACK);
    EXPECT_GT(codes[0].second, 0);
    EXPECT_LT(codes[0].second, 91);
    EXPECT_EQ(codes[1], (std::pair<WORD, WORD>{SB_THUMBTRACK, 91}));
    EXPECT_EQ(codes[2], (std::pair<WORD, WORD>{SB_THUMBPOSITION, 91}));
    EXPECT_EQ(codes[3], (std::pair<WORD, WORD>{SB_ENDSCROLL, 0}));
    EXPECT_EQ(seen, (std::vector<int>{codes[0].second, 91}));
    SCROLLINFO after{sizeof(after), SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(view, SB_VERT, &after);
    EXPECT_EQ(after.nTrackPos, after.nPos); // tracking ended
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowBars, ADisabledOrIdleBarDoesNothing)
{
    SCROLLINFO none{sizeof(none), SIF_RANGE, 0, 0, 0, 0, 0};
    SetScrollInfo(view, SB_VERT, &none, TRUE);
    Click(200 - bar / 2, 150 - hbar - 3);
    EXPECT_TRUE(Scrolls(WM_VSCROLL).empty());
    EnableWindow(view, FALSE);
    Click(200 - bar - 3, 150 - hbar / 2);
    EXPECT_TRUE(Scrolls(WM_HSCROLL).empty());
}

TEST_F(WindowBars, AHeldArrowRepeatsOnTheLayerClock)
{
    win32::ManualClock& clock = UseManualClock();
    const POINT arrow = Screen(200 - bar / 2, 150 - hbar - 3);
    driver_->MoveMouse(arrow.x, arrow.y);
    driver_->PressButton();
    // The press runs the bar's loop on this thread; another moves the clock
    // once each repeat has come, then lets go.
    auto waitFor = [&](size_t n) {
        // Generous: a loaded machine under the thread checker can take seconds per message.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Recorder::Get().Of({WM_VSCROLL}, view).size() < n) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    };
    std::atomic<bool> ok{true};
    std::thread helper([&] {
        ok = waitFor(1);
        clock.Advance(400);
        ok = ok && waitFor(2);
        clock.Advance(50);
        ok = ok && waitFor(3);
        driver_->ReleaseButton();
    });
    Pump();
    helper.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(Scrolls(WM_VSCROLL), (Codes{{SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(GetCapture(), nullptr);
}

} // namespace
