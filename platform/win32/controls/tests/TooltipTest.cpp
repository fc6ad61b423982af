/*
 * Checks when a tooltip shows and hides, how its tools are added, changed and deleted, and which
 * window styles it gets. Mouse messages reach a tip in two ways: Relay hands them over as the
 * parent would, while a subclassed tool lets the tip see real input from the driver. Delays run on
 * a manual clock, set up before the tip is made; after moving it a test pumps, so that due timers
 * are handled before Shown is asked.
 */
#include <gtest/gtest.h>

#include "ControlTestSupport.h"

using controltest::ControlTest;
using win32test::Pump;

namespace {

class Tooltips : public ControlTest
{
protected:
    HWND MakeTip()
    {
        HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, u"", WS_POPUP, 0, 0, 0, 0, parent, nullptr, nullptr,
                                   nullptr);
        return tip;
    }
    void Relay(HWND tip, UINT msg, int x, int y)
    {
        // The point is in the parent's client coordinates, like the rectangle in Tool, so (20, 20)
        // is over the tool and (200, 200) is off it.
        MSG m{parent, msg, 0, MAKELPARAM(x, y), 0, {}};
        SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    static bool Shown(HWND tip) { return (GetWindowLongW(tip, GWL_STYLE) & WS_VISIBLE) != 0; }
    TTTOOLINFOW Tool(const char16_t* text)
    {
        // The window and the id 1 together name the tool. Each structure made here therefore means
        // the same tool, whatever its text, which is how the update and read calls find it.
        TTTOOLINFOW info{sizeof(TTTOOLINFOW),      0, parent, 1, RECT{10, 10, 60, 40}, nullptr,
                         const_cast<LPWSTR>(text), 0, nullptr};
        return info;
    }
};

TEST_F(Tooltips, ATipShowsAfterTheInitialDelayAndPopsAfterTheAutomaticOne)
{
    win32::ManualClock& clock = UseManualClock();
    HWND tip = MakeTip();
    ASSERT_NE(tip, nullptr);
    TTTOOLINFOW info = Tool(u"Save the route");
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    // Adding the same window and id again is refused, and the count stays at 1.
    EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    Relay(tip, WM_MOUSEMOVE, 20, 20);
    // One millisecond short of the default delay of 500, to pin the moment exactly.
    clock.Advance(499);
    Pump();
    EXPECT_FALSE(Shown(tip));
    clock.Advance(1);
    Pump();
    EXPECT_TRUE(Shown(tip));
    EXPECT_EQ(Text(tip), u"Save the route");
    TTTOOLINFOW update = Tool(u"Save the session");
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&update));
    EXPECT_EQ(Text(tip), u"Save the session");
    char16_t buffer[80] = {};
    // Here the text pointer is where the answer goes: the tip writes its text into the buffer.
    TTTOOLINFOW read = Tool(buffer);
    SendMessageW(tip, TTM_GETTEXTW, 0, reinterpret_cast<LPARAM>(&read));
    EXPECT_EQ(std::u16string(buffer), u"Save the session");
    clock.Advance(5000);
    Pump();
    EXPECT_FALSE(Shown(tip));
}

TEST_F(Tooltips, LeavingTheToolPressingAButtonOrDeactivatingKeepsItHidden)
{
    win32::ManualClock& clock = UseManualClock();
    HWND tip = MakeTip();
    TTTOOLINFOW info = Tool(u"Tip");
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 100);
    EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 100);
    // Leaving the tool before the delay.
    Relay(tip, WM_MOUSEMOVE, 20, 20);
    Relay(tip, WM_MOUSEMOVE, 200, 200);
    // Twice the delay set above, so a timer still running after the leave would have shown the
    // tip.
    clock.Advance(200);
    Pump();
    EXPECT_FALSE(Shown(tip));
    // Shown, then a press hides it.
    Relay(tip, WM_MOUSEMOVE, 20, 20);
    clock.Advance(100);
    Pump();
    ASSERT_TRUE(Shown(tip));
    Relay(tip, WM_LBUTTONDOWN, 20, 20);
    EXPECT_FALSE(Shown(tip));
    // Deactivated, nothing shows.
    SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
    Relay(tip, WM_MOUSEMOVE, 30, 30);
    clock.Advance(1000);
    Pump();
    EXPECT_FALSE(Shown(tip));
    // A deleted tool shows no more.
    SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
    // The tip is active again by now, so only the missing tool can keep it hidden below.
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    Relay(tip, WM_MOUSEMOVE, 25, 25);
    clock.Advance(1000);
    Pump();
    EXPECT_FALSE(Shown(tip));
}

TEST_F(Tooltips, ASubclassedToolShowsItsTipWithoutRelaying)
{
    win32::ManualClock& clock = UseManualClock();
    HWND tip = MakeTip();
    HWND tool = Child(parent, 9, 300, 200, 80, 40);
    ASSERT_NE(tool, nullptr);
    // Taken before the tool is added, to tell later whether the tip has replaced the procedure and
    // put it back.
    const WNDPROC own = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(tool, GWLP_WNDPROC));
    // With TTF_IDISHWND the id is the tool's window handle and the whole window is the tool, so
    // the rectangle stays empty.
    TTTOOLINFOW info{sizeof(TTTOOLINFOW),
                     TTF_IDISHWND | TTF_SUBCLASS,
                     parent,
                     reinterpret_cast<UINT_PTR>(tool),
                     RECT{},
                     nullptr,
                     const_cast<LPWSTR>(u"Signal box"),
                     0,
                     nullptr};
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_NE(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(tool, GWLP_WNDPROC)), own);
    const POINT over = OnScreen(tool, 10, 10);
    driver_->MoveMouse(over.x, over.y);
    // The move must be handled first, since it starts the delay that the clock then runs out.
    Pump();
    clock.Advance(500);
    Pump();
    EXPECT_TRUE(Shown(tip));
    EXPECT_EQ(Text(tip), u"Signal box");
    // The window's own procedure still gets its messages.
    EXPECT_FALSE(win32test::Recorder::Get().Of({WM_MOUSEMOVE}, tool).empty());
    driver_->PressButton();
    Pump();
    EXPECT_FALSE(Shown(tip));
    driver_->ReleaseButton();
    Pump();
    // Deleting the tool gives the window its procedure back, and so does destroying the tip.
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(tool, GWLP_WNDPROC)), own);
    // Added anew, so that destroying the tip has a subclass to undo.
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    DestroyWindow(tip);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(tool, GWLP_WNDPROC)), own);
    // A tool window that goes first is let go by itself; its tip is not sent to afterwards.
    HWND second = MakeTip();
    SendMessageW(second, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    DestroyWindow(tool);
    // The same place on the screen, where the tool no longer is; the long wait would bring up a
    // tip still tied to it.
    driver_->MoveMouse(over.x + 1, over.y + 1);
    Pump();
    clock.Advance(1000);
    Pump();
    EXPECT_FALSE(Shown(second));
    DestroyWindow(second);
}

} // namespace

TEST_F(Tooltips, ATipIsANonActivatingToolWindowWhateverItWasMadeWith)
{
    for (DWORD exStyle : {DWORD(0), DWORD(WS_EX_TOPMOST)}) {
        // Made directly because MakeTip always asks for WS_EX_TOPMOST. The tool window and
        // no-activate styles must come in both rounds, but topmost only when asked for.
        HWND tip = CreateWindowExW(exStyle, TOOLTIPS_CLASSW, u"", WS_POPUP, 0, 0, 0, 0, parent, nullptr, nullptr,
                                   nullptr);
        ASSERT_NE(tip, nullptr);
        const DWORD got = DWORD(GetWindowLongW(tip, GWL_EXSTYLE));
        EXPECT_TRUE(got & WS_EX_TOOLWINDOW);
        EXPECT_TRUE(got & WS_EX_NOACTIVATE);
        EXPECT_EQ(got & WS_EX_TOPMOST, exStyle & WS_EX_TOPMOST);
        DestroyWindow(tip);
    }
}
