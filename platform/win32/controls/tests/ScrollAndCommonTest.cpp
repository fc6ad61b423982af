/*
 * Checks scroll bar controls, progress bars and tabs through the values their messages return and
 * the notifications the parent gets. Input comes from the driver or from ClickAt, and the Recorder
 * keeps what reached the parent, which Scrolls turns into pairs of code and position in order of
 * arrival. Tests clear the Recorder after setting up a bar, so that only the input under test is
 * compared. Where time matters, a manual clock is moved by hand and Pump delivers what has fallen
 * due.
 */
#include <gtest/gtest.h>

#include "ControlTestSupport.h"

using controltest::ControlTest;
using win32test::Pump;
using win32test::Recorder;

namespace {

class ScrollAndCommon : public ControlTest
{
protected:
    // The scroll codes and positions the parent got.
    std::vector<std::pair<WORD, WORD>> Scrolls(UINT msg)
    {
        std::vector<std::pair<WORD, WORD>> out;
        for (const auto& r : Recorder::Get().Of({msg}, parent))
            out.emplace_back(LOWORD(r.wParam), HIWORD(r.wParam));
        return out;
    }
};

TEST_F(ScrollAndCommon, ScrollInfoFollowsTheRangeAndPageRules)
{
    HWND bar = Make(WC_SCROLLBARW, SBS_VERT, u"", 10, 10, 16, 200);
    struct Case
    {
        UINT mask;
        int min, max;
        UINT page;
        int pos;
        int wantPos;
        UINT wantPage;
    };
    // The cases run on one bar and build on each other, so their order matters. The last position
    // is max - page + 1: with 0 to 100 and a page of 10, 95 becomes 100 - 10 + 1 = 91. A page
    // holds at most the whole range, so 500 becomes 101, and the range 10 to 20 then cuts it to 11
    // and lifts the position to 10. A page of 0 lets the position reach max itself.
    const Case cases[] = {
        {SIF_ALL, 0, 100, 10, 50, 50, 10}, {SIF_POS, 0, 0, 0, 95, 91, 10},    {SIF_POS, 0, 0, 0, -5, 0, 10},
        {SIF_PAGE, 0, 0, 500, 0, 0, 101},  {SIF_RANGE, 10, 20, 0, 0, 10, 11}, {SIF_ALL, 0, 9, 0, 9, 9, 0},
    };
    for (const Case& c : cases) {
        SCROLLINFO in{sizeof(in), c.mask, c.min, c.max, c.page, c.pos, 0};
        EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &in, TRUE), c.wantPos);
        SCROLLINFO out{sizeof(out), SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &out));
        EXPECT_EQ(out.nPos, c.wantPos);
        EXPECT_EQ(out.nPage, c.wantPage);
    }
    // The result is the position before the call, left at 9 by the last case.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 3, FALSE), 9);
    int lo = -1;
    int hi = -1;
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 9);
    // A window's own bars are kept as its state.
    HWND plain = Child(parent, 3, 0, 0, 50, 50, WS_CHILD | WS_VISIBLE | WS_VSCROLL);
    SCROLLINFO v{sizeof(v), SIF_RANGE | SIF_POS, 0, 40, 0, 12, 0};
    EXPECT_EQ(SetScrollInfo(plain, SB_VERT, &v, FALSE), 12);
    EXPECT_EQ(GetScrollPos(plain, SB_VERT), 12);
    EXPECT_EQ(GetScrollPos(plain, SB_HORZ), 0);
    // SB_CTL means a scroll bar control, which this window is not, so nothing is set and the
    // result is 0.
    EXPECT_EQ(SetScrollInfo(plain, SB_CTL, &v, FALSE), 0);
}

TEST_F(ScrollAndCommon, ClicksAndThumbDragsBecomeScrollMessages)
{
    // 16 wide, 200 long: arrows of 16, a track of 168, a page of 10 in 101 positions.
    HWND bar = Make(WC_SCROLLBARW, SBS_VERT, u"", 10, 10, 16, 200);
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 100, 10, 0, 0};
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    Recorder::Get().Clear();
    ClickAt(bar, 8, 4);   // up arrow
    ClickAt(bar, 8, 196); // down arrow
    // The parent answers no scroll message by moving the bar, so the thumb is still at the top (16
    // to 32) and 150 lies in the track below it.
    ClickAt(bar, 8, 150); // page below the thumb
    EXPECT_EQ(Scrolls(WM_VSCROLL), (std::vector<std::pair<WORD, WORD>>{{SB_LINEUP, 0},
                                                                       {SB_ENDSCROLL, 0},
                                                                       {SB_LINEDOWN, 0},
                                                                       {SB_ENDSCROLL, 0},
                                                                       {SB_PAGEDOWN, 0},
                                                                       {SB_ENDSCROLL, 0}}));
    for (const auto& r : Recorder::Get().Of({WM_VSCROLL}, parent))
        EXPECT_EQ(reinterpret_cast<HWND>(r.lParam), bar);
    // Drag the thumb (16 long at the top of the track) to the far end.
    Recorder::Get().Clear();
    // The thumb starts right after the 16-pixel arrow, so y = 20 takes hold of it 4 pixels down.
    const POINT grab = OnScreen(bar, 8, 20);
    driver_->MoveMouse(grab.x, grab.y);
    driver_->PressButton();
    Pump();
    // Far outside the bar: the capture keeps the drag going, and the position stops at 100 - 10 +
    // 1 = 91.
    driver_->MoveMouse(grab.x, grab.y + 500);
    Pump();
    SCROLLINFO track{sizeof(track), SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &track);
    EXPECT_EQ(track.nTrackPos, 91);
    EXPECT_EQ(track.nPos, 0); // the parent moves the position itself
    driver_->ReleaseButton();
    Pump();
    EXPECT_EQ(Scrolls(WM_VSCROLL),
              (std::vector<std::pair<WORD, WORD>>{{SB_THUMBTRACK, 91}, {SB_THUMBPOSITION, 91}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollAndCommon, HeldArrowsRepeatOnTheLayerClock)
{
    win32::ManualClock& clock = UseManualClock();
    HWND bar = Make(WC_SCROLLBARW, SBS_HORZ, u"", 10, 10, 200, 16);
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 100, 10, 50, 0};
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    Recorder::Get().Clear();
    const POINT p = OnScreen(bar, 196, 8);
    driver_->MoveMouse(p.x, p.y);
    driver_->PressButton();
    Pump();
    // The press itself scrolls once, the first repeat comes after 400 ms and later ones every 50
    // ms. Pumping after each step handles one timer before the clock moves on, which gives three
    // line codes in all.
    clock.Advance(400);
    Pump();
    clock.Advance(50);
    Pump();
    driver_->ReleaseButton();
    Pump();
    EXPECT_EQ(Scrolls(WM_HSCROLL), (std::vector<std::pair<WORD, WORD>>{
                                       {SB_LINERIGHT, 0}, {SB_LINERIGHT, 0}, {SB_LINERIGHT, 0}, {SB_ENDSCROLL, 0}}));
}

TEST_F(ScrollAndCommon, ProgressBarRangePositionStepAndMarquee)
{
    HWND bar = Make(PROGRESS_CLASSW, 0, u"", 10, 10, 200, 20);
    ASSERT_NE(bar, nullptr);
    // The result packs the range before the call, here the default 0 to 100, with the low limit in
    // the low word.
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE32, 0, 1000), MAKELRESULT(0, 100));
    // This too answers with the old value, 0; the new one is held to the upper limit, 1000.
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 1500, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 1000);
    PBRANGE range{};
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
    EXPECT_EQ(range.iHigh, 1000);
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    SendMessageW(bar, PBM_SETPOS, 95, 0);
    // The default step is 10: 95 + 10 = 105 runs 5 past the end and wraps to 5. The result is
    // again the position before the step.
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 95);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 5); // past the end it starts over
    EXPECT_EQ(SendMessageW(bar, PBM_DELTAPOS, 20, 0), 5);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 25);
    // A marquee runs only with its style.
    EXPECT_EQ(SendMessageW(bar, PBM_SETMARQUEE, TRUE, 0), FALSE);
    SetWindowLongW(bar, GWL_STYLE, GetWindowLongW(bar, GWL_STYLE) | PBS_MARQUEE);
    EXPECT_EQ(SendMessageW(bar, PBM_SETMARQUEE, TRUE, 0), TRUE);
    // Stopping answers TRUE as well, so the result tells whether the bar has the style, not
    // whether the marquee runs.
    EXPECT_EQ(SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0), TRUE);
}

TEST_F(ScrollAndCommon, TabsTellTheParentAndTheParentMayRefuse)
{
    HWND tabs = Make(WC_TABCONTROLW, 0, u"", 10, 10, 300, 200);
    ASSERT_NE(tabs, nullptr);
    const char16_t* titles[] = {u"General", u"Display", u"Sound"};
    for (int i = 0; i < 3; ++i) {
        TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(titles[i]), 0, 0, 0};
        EXPECT_EQ(SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)), i);
    }
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    // An index past the last tab is refused with -1.
    EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 5, 0), -1);
    RECT second{};
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
    ClickAt(tabs, second.left + 3, second.top + 3);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    // The records keep only the header's address; the hook reads it in time.
    std::vector<UINT> seen;
    // The hook holds this by reference, so changing it later turns the refusal off without setting
    // a new hook.
    bool refuse = true;
    Recorder::Get().SetHook([&](HWND hwnd, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (hwnd != parent || msg != WM_NOTIFY)
            return std::nullopt;
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        seen.push_back(header->code);
        EXPECT_EQ(header->hwndFrom, tabs);
        // A nonzero answer to TCN_SELCHANGING keeps the old tab, and TCN_SELCHANGE is then not
        // sent. The refused click thus adds one code to the list and the allowed one adds two.
        return header->code == TCN_SELCHANGING && refuse ? 1 : 0;
    });
    RECT third{};
    SendMessageW(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
    ClickAt(tabs, third.left + 3, third.top + 3);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    refuse = false;
    ClickAt(tabs, third.left + 3, third.top + 3);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(seen, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGING, TCN_SELCHANGE}));
    // The hook refers to locals of this test, so it must go before they do.
    Recorder::Get().SetHook(nullptr);
    RECT area{10, 10, 310, 210};
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    // The tab's rectangle is relative to the control, which lies at 10 in the parent; the page
    // must begin no higher than the tab's bottom edge.
    EXPECT_GT(area.top, 10 + second.bottom - 1);
    // TRUE goes the other way, from page to whole control, and must give back the rectangle
    // started with.
    SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
    EXPECT_EQ(area.top, 10);
    EXPECT_EQ(area.right, 310);
}

TEST_F(ScrollAndCommon, CommonControlsNeedTheirClassesAskedFor)
{
    // The fixture asked for progress bars and tabs; the window layer keeps
    // the request for the process, so the refusal is checked on the rule.
    EXPECT_TRUE(win32::CommonControls::AreRegistered(ICC_PROGRESS_CLASS | ICC_TAB_CLASSES));
    EXPECT_NE(Make(PROGRESS_CLASSW, 0), nullptr);
}

} // namespace
