/*
 * Feeds simulated mouse and keyboard input through driver_ and checks which windows receive which
 * messages, in what order and with what parameters. The driver queues the input, Pump dispatches
 * it, and Recorder logs what reaches the window procedures; Of then picks records out by message
 * and, if given, by window. A hook set on Recorder can answer a message itself, while returning
 * nullopt leaves it to the normal handling. The log is shared by the windows of a test, so it is
 * cleared after the setup and before the action being checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Win32TestSupport.h"

using win32::MouseButton;
using win32test::Kinds;
using win32test::Pump;
using win32test::Record;
using win32test::Recorder;
using win32test::Win32Test;

namespace {

// Client-area presses, releases and double clicks of both buttons. Filtering by this list keeps
// moves, hit tests and activation messages out of the exact sequences compared below.
const std::vector<UINT> kButtons = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                    WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK};

POINT ClientPoint(const Record& r)
{
    // The two 16-bit halves are read as signed numbers. With LOWORD, a position 60 pixels left of
    // the window would read as 65476 instead of -60.
    return POINT{GET_X_LPARAM(r.lParam), GET_Y_LPARAM(r.lParam)};
}

} // namespace

TEST_F(Win32Test, ClicksBecomeButtonMessagesAndDoubleClicksOnDblclksClasses)
{
    // With a clock moved by hand the gap between two clicks is exact, so 500 ms and 501 ms can be
    // told apart however slowly the test runs.
    win32::ManualClock& clock = UseManualClock();
    // A pop-up without a frame at the screen origin: its client coordinates equal screen
    // coordinates, so the children lie on screen at x 0 and x 200.
    HWND top = TopLevel(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
    HWND plain = Child(top, 1, 0, 0, 100, 100);
    HWND clicks = Child(top, 2, 200, 0, 100, 100, WS_CHILD | WS_VISIBLE, 0, clickClass_.c_str());
    Pump();

    struct Case
    {
        const char* what;
        HWND target;
        int x, y;       // screen position of the second click
        uint64_t gapMs; // time between the two clicks
        UINT second;    // what the second press becomes
    };
    // The cases bracket both limits. After a first click at x 250, a second one 1 pixel away still
    // pairs and one 3 pixels away does not; a gap of exactly 500 ms still counts and 501 does not.
    const Case cases[] = {
        {"quick second click", clicks, 251, 50, 100, WM_LBUTTONDBLCLK},
        {"at the double-click time", clicks, 250, 50, 500, WM_LBUTTONDBLCLK},
        {"too late", clicks, 250, 50, 501, WM_LBUTTONDOWN},
        {"too far", clicks, 253, 50, 100, WM_LBUTTONDOWN},
        {"class without CS_DBLCLKS", plain, 50, 50, 100, WM_LBUTTONDOWN},
    };
    for (const Case& c : cases) {
        RECT r;
        GetWindowRect(c.target, &r);
        // Gives 250 for the window at x 200 and 50 for the one at x 0, the points from which the
        // second positions in the table are measured.
        const int firstX = r.left + 50;
        driver_->Click(firstX, 50);
        // The first click is dispatched before the log is cleared, so its own press and release
        // cannot show up in the sequence of the second.
        Pump();
        clock.Advance(c.gapMs);
        Recorder::Get().Clear();
        driver_->Click(c.x, c.y);
        Pump();
        auto seen = Recorder::Get().Of(kButtons, c.target);
        EXPECT_EQ(Kinds(seen), (std::vector<UINT>{c.second, WM_LBUTTONUP})) << c.what;
        // Moves well past the double-click time, so that the first click of the next case cannot
        // pair with the last one of this case.
        clock.Advance(5000);
    }

    // A third quick click starts afresh, as a plain press.
    driver_->Click(250, 50);
    Pump();
    // Each click follows the one before by 50 ms at the same spot. The third is therefore near
    // enough in time and place to pair, and comes out plain only because the second has already
    // completed a double click.
    clock.Advance(50);
    driver_->Click(250, 50);
    Pump();
    clock.Advance(50);
    Recorder::Get().Clear();
    driver_->Click(250, 50);
    Pump();
    EXPECT_EQ(Kinds(Recorder::Get().Of(kButtons, clicks)), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));

    // Positions are client coordinates; the key flags tell which buttons are down.
    Recorder::Get().Clear();
    clock.Advance(5000);
    // Screen x 230 less the window's left edge at 200 gives the client x of 30 expected below; y
    // stays 40 because the window starts at the top of the screen.
    driver_->Click(230, 40, MouseButton::Right);
    Pump();
    auto right = Recorder::Get().Of(kButtons, clicks);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(right[0].msg, static_cast<UINT>(WM_RBUTTONDOWN));
    // The flags describe the state after the event: a press includes its own button, a release no
    // longer does.
    EXPECT_EQ(right[0].wParam & MK_RBUTTON, MK_RBUTTON);
    EXPECT_EQ(right[1].wParam & MK_RBUTTON, 0u);
    EXPECT_EQ(ClientPoint(right[0]).x, 30);
    EXPECT_EQ(ClientPoint(right[0]).y, 40);
    // An unhandled right release asks for a context menu, in screen coordinates.
    auto menus = Recorder::Get().Of({WM_CONTEXTMENU}, clicks);
    ASSERT_FALSE(menus.empty());
    // The same click had x 30 in the button message, so 230 shows that the menu position was not
    // converted to client coordinates.
    EXPECT_EQ(GET_X_LPARAM(menus[0].lParam), 230);
}

TEST_F(Win32Test, CapturedMouseGetsSignedPositionsOutsideTheWindow)
{
    // The child's client origin is at screen (110, 110): 100 from the frameless parent plus its
    // own offset of 10. The expected positions below subtract this.
    HWND top = TopLevel(100, 100, 400, 300, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 1, 10, 10, 50, 50);
    Recorder::Get().SetHook([&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == child && msg == WM_LBUTTONDOWN)
            SetCapture(hwnd);
        if (hwnd == child && msg == WM_LBUTTONUP)
            ReleaseCapture();
        // The capture calls are side effects only; the message still goes on to its usual
        // handling.
        return std::nullopt;
    });
    driver_->MoveMouse(120, 120);
    driver_->PressButton();
    Pump();
    EXPECT_EQ(GetCapture(), child);
    Recorder::Get().Clear();
    // This point is outside the top-level window too, which starts at (100, 100), so only the
    // capture can bring the move and the release to the child. In client coordinates it is (-60,
    // -50).
    driver_->MoveMouse(50, 60); // left of and above the child
    driver_->ReleaseButton();
    Pump();
    auto seen = Recorder::Get().Of({WM_MOUSEMOVE, WM_LBUTTONUP}, child);
    ASSERT_EQ(Kinds(seen), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONUP}));
    EXPECT_EQ(ClientPoint(seen[0]).x, 50 - 110);
    EXPECT_EQ(ClientPoint(seen[0]).y, 60 - 110);
    EXPECT_EQ(seen[0].wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(Recorder::Get().Of({WM_CAPTURECHANGED}, child).empty());
    // Without capture the mouse goes to the window under it again.
    Recorder::Get().Clear();
    // Inside the parent, which spans 100 to 500 across and 100 to 400 down, but outside the child,
    // which ends at 160.
    driver_->MoveMouse(300, 300);
    Pump();
    EXPECT_TRUE(Recorder::Get().Of({WM_MOUSEMOVE}, child).empty());
    EXPECT_FALSE(Recorder::Get().Of({WM_MOUSEMOVE}, top).empty());
}

TEST_F(Win32Test, FirstClickOnAnInactiveWindowAsksForMouseActivation)
{
    HWND a = TopLevel(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND b = TopLevel(200, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND inB = Child(b, 1, 10, 10, 50, 50);
    SetForegroundWindow(a);
    Pump();
    ASSERT_EQ(GetForegroundWindow(), a);
    // This answer activates the window but discards the click that caused the question.
    LRESULT answer = MA_ACTIVATEANDEAT;
    Recorder::Get().SetHook([&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Only the parent is answered for. The child's question falls through to the default
        // handling, which is why two records are expected.
        if (hwnd == b && msg == WM_MOUSEACTIVATE)
            return answer;
        return std::nullopt;
    });
    Recorder::Get().Clear();
    // The child covers 210 to 260 across and 10 to 60 down on screen, so the click lands in it and
    // not on the bare parent.
    driver_->Click(220, 20);
    Pump();
    // The child's default passes the question to its parent, whose answer eats the click.
    auto asks = Recorder::Get().Of({WM_MOUSEACTIVATE});
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[0].hwnd, inB);
    // The first parameter names the top-level window to be activated, even when a child is being
    // asked.
    EXPECT_EQ(reinterpret_cast<HWND>(asks[0].wParam), b);
    EXPECT_EQ(LOWORD(asks[0].lParam), HTCLIENT);
    // The second parameter holds the hit-test code in its low word and the mouse message that
    // raised the question in its high word.
    EXPECT_EQ(HIWORD(asks[0].lParam), WM_LBUTTONDOWN);
    EXPECT_EQ(GetForegroundWindow(), b);
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_TRUE(Recorder::Get().Of({WM_LBUTTONDOWN}, inB).empty());
    auto deactivated = Recorder::Get().Of({WM_ACTIVATE}, a);
    ASSERT_EQ(deactivated.size(), 1u);
    EXPECT_EQ(LOWORD(deactivated[0].wParam), WA_INACTIVE);
    auto activated = Recorder::Get().Of({WM_ACTIVATE}, b);
    ASSERT_EQ(activated.size(), 1u);
    // Activation by a mouse click is reported with a code of its own, distinct from WA_ACTIVE.
    EXPECT_EQ(LOWORD(activated[0].wParam), WA_CLICKACTIVE);

    // Clicks into the active window are delivered without asking.
    Recorder::Get().Clear();
    // The hook is still in place and would eat this click as well if the question were asked, so
    // its arrival confirms that it was not.
    driver_->Click(220, 20);
    Pump();
    EXPECT_TRUE(Recorder::Get().Of({WM_MOUSEACTIVATE}).empty());
    EXPECT_EQ(Kinds(Recorder::Get().Of(kButtons, inB)), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(Win32Test, DisabledWindowsTakeNoMouseInput)
{
    HWND top = TopLevel(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 1, 0, 0, 100, 100, WS_CHILD | WS_VISIBLE | WS_DISABLED);
    Pump();
    Recorder::Get().Clear();
    // The point lies over the disabled child. The click is not lost but goes to the enabled parent
    // beneath.
    driver_->Click(10, 10);
    Pump();
    EXPECT_TRUE(Recorder::Get().Of(kButtons, child).empty());
    EXPECT_EQ(Kinds(Recorder::Get().Of(kButtons, top)), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EnableWindow(top, FALSE);
    Recorder::Get().Clear();
    // Here only the parent lies under the point; with it disabled too, there is no window left to
    // take the click.
    driver_->Click(150, 150);
    Pump();
    EXPECT_TRUE(Recorder::Get().Of(kButtons).empty());
}

TEST_F(Win32Test, KeysGoToTheFocusAndUpdateTheKeyState)
{
    HWND top = TopLevel(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 1, 0, 0, 100, 100);
    SetFocus(child);
    Pump();
    Recorder::Get().Clear();
    driver_->PressKey(VK_SHIFT);
    // The asynchronous state changes at once; the thread's when it reads the key.
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    MSG msg;
    // Takes a single message by hand instead of pumping, so the thread's key state can be compared
    // just before and just after the key is read.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.hwnd, child);
    EXPECT_EQ(msg.wParam, VK_SHIFT);
    // The key states are signed 16-bit values whose top bit means down, so a held key reads as
    // negative.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    // Pressing the plain Shift code marks the left Shift key as down as well.
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    driver_->TypeKey('A');
    driver_->ReleaseKey(VK_SHIFT);
    driver_->TypeKey('B');
    driver_->TypeKey(VK_RETURN);
    driver_->TypeText(u"\u00e9\U0001F682");
    Pump();
    auto chars = Recorder::Get().Of({WM_CHAR}, child);
    std::u16string typed;
    // Each message carries one UTF-16 unit, so the character beyond the 16-bit range arrives as
    // two, 0xD83D and 0xDE82, and joining them restores it. 'A' comes out as a capital because
    // Shift was held; 'B' follows its release and comes out small.
    for (const Record& r : chars)
        typed += static_cast<char16_t>(r.wParam);
    EXPECT_EQ(typed, u"Ab\r\u00e9\U0001F682");
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // Key-up messages carry the transition bits.
    auto ups = Recorder::Get().Of({WM_KEYUP}, child);
    ASSERT_FALSE(ups.empty());
    // Bit 30 says the key was down before and bit 31 that it is being released; shifted down by
    // 30, both set give 3.
    EXPECT_EQ((static_cast<DWORD>(ups[0].lParam) >> 30) & 3u, 3u);

    // Caps Lock toggles; its low bit is the toggle state.
    driver_->TypeKey(VK_CAPITAL);
    Pump();
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    Recorder::Get().Clear();
    // Typed without Shift, so the capital comes from the toggle alone. The second Caps Lock
    // switches it off again and produces no character, which leaves one record.
    driver_->TypeKey('C');
    driver_->TypeKey(VK_CAPITAL);
    Pump();
    chars = Recorder::Get().Of({WM_CHAR}, child);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(u'C'));
}

TEST_F(Win32Test, AltKeysAreSystemKeysAndAltF4Closes)
{
    HWND top = TopLevel(0, 0, 200, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND child = Child(top, 1, 0, 0, 100, 100);
    SetFocus(child);
    Pump();
    Recorder::Get().Clear();
    driver_->PressKey(VK_MENU);
    driver_->TypeKey(VK_F4);
    driver_->ReleaseKey(VK_MENU);
    Pump();
    // The close, posted, comes before the key releases, which find no window left.
    auto sys = Recorder::Get().Of({WM_SYSKEYDOWN, WM_SYSKEYUP, WM_KEYDOWN, WM_KEYUP}, child);
    // The first is Alt itself, the second is F4 pressed while Alt is down.
    EXPECT_EQ(Kinds(sys), (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN}));
    ASSERT_GE(sys.size(), 2u);
    EXPECT_EQ(sys[1].wParam, VK_F4);
    // Bit 29 is set while Alt is held.
    EXPECT_NE(sys[1].lParam & (1 << 29), 0);
    // The default procedure closed the top-level window.
    EXPECT_FALSE(Recorder::Get().Of({WM_CLOSE}, top).empty());
    EXPECT_FALSE(IsWindow(top));
}

TEST_F(Win32Test, WheelGoesToTheFocusAndClimbsUnhandled)
{
    HWND top = TopLevel(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 1, 0, 0, 100, 100);
    SetFocus(child);
    Pump();
    Recorder::Get().Clear();
    // The pointer is over the parent, outside the child, so a wheel message arriving at the child
    // must have followed the focus and not the pointer.
    driver_->MoveMouse(150, 150);
    // Two notches backwards, at 120 each; they arrive as one message carrying the whole amount.
    driver_->Wheel(-240);
    Pump();
    auto wheels = Recorder::Get().Of({WM_MOUSEWHEEL});
    // One turn gives two records because the child leaves the message unhandled and it is passed
    // on to the parent.
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(wheels[0].hwnd, child);
    EXPECT_EQ(wheels[1].hwnd, top);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), -240);
    EXPECT_EQ(GET_X_LPARAM(wheels[0].lParam), 150);
}

TEST_F(Win32Test, MouseLeaveIsPostedOnceTheCursorLeaves)
{
    HWND top = TopLevel(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND child = Child(top, 1, 0, 0, 100, 100);
    // The cursor must be over the child before tracking is requested, since a request for a window
    // it is not over counts as left already.
    driver_->MoveMouse(10, 10);
    Pump();
    TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, child, 0};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    Recorder::Get().Clear();
    driver_->MoveMouse(20, 20);
    Pump();
    EXPECT_TRUE(Recorder::Get().Of({WM_MOUSELEAVE}).empty());
    driver_->MoveMouse(150, 150);
    // A tracking request is used up by the first leave, so this further move outside must not post
    // a second message.
    driver_->MoveMouse(160, 150);
    Pump();
    EXPECT_EQ(Recorder::Get().Of({WM_MOUSELEAVE}, child).size(), 1u);
}

TEST_F(Win32Test, FocusAndActivationMessagesCarryTheOtherWindow)
{
    HWND a = TopLevel(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND ca = Child(a, 1, 0, 0, 10, 10);
    HWND b = TopLevel(200, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND cb = Child(b, 1, 0, 0, 10, 10);
    SetFocus(ca);
    Recorder::Get().Clear();
    // Focusing a window of another top-level window activates that window.
    EXPECT_EQ(SetFocus(cb), ca);
    // Collected for all windows in order of arrival, so the first record shows that the old window
    // is deactivated before the new one gains anything.
    auto seen = Recorder::Get().Of({WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().hwnd, a);
    EXPECT_EQ(seen.front().msg, static_cast<UINT>(WM_ACTIVATE));
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), cb);
    auto kills = Recorder::Get().Of({WM_KILLFOCUS}, ca);
    ASSERT_EQ(kills.size(), 1u);
    auto sets = Recorder::Get().Of({WM_SETFOCUS}, cb);
    ASSERT_EQ(sets.size(), 1u);
    // Hiding the focused child hands the focus to its parent.
    ShowWindow(cb, SW_HIDE);
    EXPECT_EQ(GetFocus(), b);
    // Destroying the active window activates the next one.
    DestroyWindow(b);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetForegroundWindow(), a);
}

TEST_F(Win32Test, ClickOnTheCloseBoxOfAnInactiveWindowClosesIt)
{
    HWND front = TopLevel(500, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND closable = TopLevel(0, 0, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetForegroundWindow(front);
    Pump();
    // As top-level windows of the toolkit answer: only the close box activates without eating.
    Recorder::Get().SetHook([&](HWND hwnd, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (hwnd == closable && msg == WM_MOUSEACTIVATE) {
            // The low word is the hit-test code, so the reply depends on which part of the window
            // was clicked.
            return LOWORD(lParam) == HTCLOSE ? MA_ACTIVATE : MA_ACTIVATEANDEAT;
        }
        return std::nullopt;
    });
    RECT wr;
    GetWindowRect(closable, &wr);
    const int border = GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    // The close box is the rightmost caption button, so half a button width inwards from the
    // border meets its middle.
    const int x = wr.right - border - GetSystemMetrics(SM_CXSIZE) / 2;
    const int y = wr.top + border + GetSystemMetrics(SM_CYCAPTION) / 2;
    EXPECT_EQ(SendMessageW(closable, WM_NCHITTEST, 0, MAKELPARAM(x, y)), HTCLOSE);
    EXPECT_EQ(SendMessageW(closable, WM_NCHITTEST, 0, MAKELPARAM(x - 100, y)), HTCAPTION);
    // Half way down a window 300 pixels high, far from the corners, which would give diagonal
    // sizing codes instead.
    EXPECT_EQ(SendMessageW(closable, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 150)), HTLEFT);
    Recorder::Get().Clear();
    driver_->Click(x, y);
    Pump();
    // The command follows the button release and in turn leads to the close message, so the whole
    // chain must appear in this order.
    EXPECT_EQ(Kinds(Recorder::Get().Of({WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_SYSCOMMAND, WM_CLOSE}, closable)),
              (std::vector<UINT>{WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_SYSCOMMAND, WM_CLOSE}));
    EXPECT_FALSE(IsWindow(closable));
    EXPECT_EQ(GetActiveWindow(), front);
}

TEST_F(Win32Test, TheClassCursorIsSetOverTheClientArea)
{
    const std::u16string name = plainClass_ + u"Cursor";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Recorder::Proc;
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.lpszClassName = name.c_str();
    ASSERT_NE(wc.hCursor, nullptr);
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND top = TopLevel(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    Child(top, 1, 0, 0, 50, 50, WS_CHILD | WS_VISIBLE, 0, name.c_str());
    // Loading the same system cursor twice gives the same handle and different ones differ, which
    // makes the handle comparison below meaningful.
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), wc.hCursor);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_IBEAM), wc.hCursor);
    // Starts from no cursor, so that the check after the move cannot pass on a value left from
    // before.
    SetCursor(nullptr);
    driver_->MoveMouse(10, 10);
    Pump();
    EXPECT_EQ(GetCursor(), wc.hCursor);
    // A class cannot be unregistered while a window of it exists, so the windows go first; the
    // child goes with its parent.
    DestroyWindow(top);
    UnregisterClassW(name.c_str(), nullptr);
    EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(Win32Test, ForegroundMovesBetweenThreadsAndKeysFollowIt)
{
    HWND mine = TopLevel(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    Pump();
    ASSERT_EQ(GetForegroundWindow(), mine);
    std::mutex m;
    std::condition_variable cv;
    HWND theirs = nullptr;
    DWORD theirThread = 0;
    // Raised by the worker and read by the test thread while both run, hence atomic.
    std::atomic<int> keysThere{0};
    std::thread worker([&] {
        // Made on the worker thread, so its messages go to that thread's queue. It starts hidden
        // and is later shown without activation, which leaves the foreground where it was.
        HWND w = TopLevel(200, 0, 100, 100, WS_POPUP);
        {
            std::lock_guard<std::mutex> lock(m);
            theirs = w;
            theirThread = GetCurrentThreadId();
        }
        cv.notify_all();
        MSG msg;
        // Zero means the quit message and -1 an error; either ends the loop.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_KEYDOWN && msg.hwnd == w)
                ++keysThere;
            DispatchMessageW(&msg);
        }
        // A window can be destroyed only by the thread that made it, so this happens here and not
        // in the test body.
        DestroyWindow(w);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // Testing the handle under the lock covers a worker that signals before this wait begins,
        // and makes the thread id, written under the same lock, readable afterwards.
        cv.wait(lock, [&] { return theirs != nullptr; });
    }
    ShowWindow(theirs, SW_SHOWNA);
    Recorder::Get().Clear();
    // The other thread activates its window when it reads its queue; this one
    // deactivates its own when it reads its.
    ASSERT_TRUE(SetForegroundWindow(theirs));
    // The active window is kept per thread, so null here means that this thread has processed its
    // own deactivation, not that no window is active anywhere.
    ASSERT_TRUE(win32test::PumpUntil([&] { return GetForegroundWindow() == theirs && GetActiveWindow() == nullptr; }));
    auto deactivation = Recorder::Get().Of({WM_ACTIVATE}, mine);
    ASSERT_EQ(deactivation.size(), 1u);
    EXPECT_EQ(LOWORD(deactivation[0].wParam), WA_INACTIVE);
    driver_->TypeKey('K');
    ASSERT_TRUE(win32test::PumpUntil([&] { return keysThere.load() == 1; }));
    EXPECT_TRUE(Recorder::Get().Of({WM_KEYDOWN}, mine).empty());
    // Posted to the worker by its id, because PostQuitMessage would end the loop of the calling
    // thread instead.
    PostThreadMessageW(theirThread, WM_QUIT, 0, 0);
    worker.join();
}

TEST_F(Win32Test, TransparentWindowsHandTheMouseToTheSiblingsBelowThem)
{
    // Children are made bottom-most, so each one made first lies over the later ones.
    HWND top = TopLevel(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
    // On screen the frame covers 10 to 210 by 10 to 160 and its child 30 to 90 by 30 to 70. The
    // point (100, 100) is thus in the frame and both siblings under it but not in the inner child,
    // while (40, 40) is in all four.
    HWND frame = Child(top, 1, 10, 10, 200, 150);           // over all that follow
    HWND inner = Child(frame, 11, 20, 20, 60, 40);          // a child of the frame
    HWND covered = Child(top, 2, 30, 30, 100, 100);         // under the frame
    HWND deeper = Child(top, 3, 40, 40, 150, 100);          // under both
    HWND alone = Child(top, 4, 250, 10, 100, 100);          // nothing over it
    HWND tipOwner = TopLevel(0, 0, 10, 10, WS_POPUP);       // hidden owner of the tip
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, plainClass_.c_str(), u"tip", WS_POPUP | WS_VISIBLE, 250, 150, 100, 100,
                               tipOwner, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    Pump();
    std::vector<HWND> transparent;
    // The hook refers to the list instead of copying it, so each case below changes the answers
    // just by assigning to it.
    Recorder::Get().SetHook([&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_NCHITTEST && std::find(transparent.begin(), transparent.end(), hwnd) != transparent.end())
            return HTTRANSPARENT;
        return std::nullopt;
    });
    struct Case
    {
        const char* what;
        std::vector<HWND> transparent;
        int x, y;
        HWND gets; // null: nobody
    };
    const Case cases[] = {
        {"an opaque window takes its clicks", {}, 100, 100, frame},
        {"a transparent frame hands them to the sibling below", {frame}, 100, 100, covered},
        {"and on to the next sibling when that is transparent too", {frame, covered}, 100, 100, deeper},
        {"the parent when every sibling there is transparent", {frame, covered, deeper}, 100, 100, top},
        {"a transparent frame's own child still takes its clicks", {frame}, 40, 40, inner},
        {"a transparent child hands them to its parent's siblings below", {frame, inner}, 40, 40, covered},
        {"a transparent window with nothing below hands them to its parent", {alone}, 300, 50, top},
        {"a transparent pop-up hands them to the window below it", {tip}, 300, 200, top},
        {"an opaque pop-up keeps them", {}, 300, 200, tip},
        {"nobody when all there is transparent", {tip, top}, 300, 200, nullptr},
    };
    for (const Case& c : cases) {
        transparent = c.transparent;
        Recorder::Get().Clear();
        driver_->Click(c.x, c.y);
        Pump();
        std::vector<HWND> got;
        // Presses are gathered from all windows, so one that reaches a wrong or an additional
        // window fails the comparison too.
        for (const Record& r : Recorder::Get().Of({WM_LBUTTONDOWN}))
            got.push_back(r.hwnd);
        if (c.gets) {
            EXPECT_EQ(got, std::vector<HWND>{c.gets}) << c.what;
            // Asked from the windows' own thread, WindowFromPoint looks through them alike.
            EXPECT_EQ(WindowFromPoint(POINT{c.x, c.y}), c.gets) << c.what;
        } else {
            EXPECT_TRUE(got.empty()) << c.what;
        }
    }
    // The hook refers to a list local to this test, so it is removed before that list goes out of
    // scope.
    Recorder::Get().SetHook(nullptr);
    // Destroying an owner also destroys the pop-ups it owns, so the tip goes first, while its
    // handle is still valid.
    DestroyWindow(tip);
    DestroyWindow(tipOwner);
}
