// The message loop over the headless window layer: what one turn does and in
// which order, Tab routing, the ways the loop ends, and force-closing.

#include "AppMessageLoop.h"
#include "services/AppApplicationService.h"
#include "services/AppToolkitService.h"
#include "AppState.h"
#include "AppStopSignals.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessageTarget.h"
#include "tasks/CXTask.h"
#include "tasks/CXTaskHost.h"
#include "log/ZelLogChannel.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using win32test::Recorder;

// The notes share one list in the order they happen, and the tests compare that order. It has no
// lock: the watchdog threads below only post a message and take no notes.
std::vector<std::string> g_events;

void Note(const std::string& event)
{
    g_events.push_back(event);
}

// A top-level window standing in for one of the toolkit's.
class FakeWindow : public CXMessageTarget
{
public:
    FakeWindow(const char* name, bool shown, bool closes) : m_name(name), shown(shown), m_closes(closes) {}
    CXString GetName() const override { return CXString(m_name); }
    // Defined after LoopServices, because closing means taking the window out of that class's
    // list.
    void HandleMessage(CXResult& result, const CXMessage& message) override;

    const char* m_name;
    bool shown;
    // False gives a window that receives ForceClose and stays in the list.
    bool m_closes;
};

// The toolkit and the menus as the loop sees them, taking notes.
class LoopServices : public AppToolkitService, public AppApplicationService
{
public:
    bool RouteKey(MSG& message) override
    {
        Note("router");
        // Matches one message number at a time. The default 0 is WM_NULL, so a key press or timer
        // message passes through untaken until a test sets this.
        return routerTakes == message.message;
    }
    bool TranslateAccelerator(MSG&) override
    {
        Note("accelerator");
        return false;
    }
    CXMessageTarget* FrontmostWindow(bool includeHidden) override
    {
        Note(includeHidden ? "frontmost with hidden" : "frontmost");
        // The vector's order stands for front to back: the first entry that qualifies wins, and a
        // hidden one is passed over unless the caller asks for hidden windows too.
        for (FakeWindow* window : windows)
            if (includeHidden || window->shown)
                return window;
        return nullptr;
    }

    UINT routerTakes = 0;
    std::vector<FakeWindow*> windows;
};

// How a FakeWindow reaches the window list. Each fixture sets it in SetUp and clears it in
// TearDown; while it is null, ForceClose is noted but removes nothing.
LoopServices* g_services = nullptr;

void FakeWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    Note(std::string(message.Name().Text()) + " " + m_name);
    result = 0;
    // Only the pointer leaves the list; the window object belongs to the test. The result of find
    // goes straight to erase, so a closing window has to be in the list when ForceClose reaches
    // it.
    if (message.Is("ForceClose") && m_closes && g_services)
        g_services->windows.erase(std::find(g_services->windows.begin(), g_services->windows.end(), this));
}

class PumpNote : public CXTask
{
public:
    PumpNote() : CXTask("PumpNote") {}
    void Step() override { Note("pump"); }
};

class AppLoop : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        AppState::Get().ResetFlags();
        g_events.clear();
        g_services = &services;
        AppToolkitService::Install(&services);
        AppApplicationService::Install(&services);
        CXMainTaskHost().Attach(&pump);
    }

    void TearDown() override
    {
        // The pump and the services are members of the fixture, so they are unhooked here, before
        // the fixture is destroyed and their addresses go stale.
        CXMainTaskHost().Detach(&pump);
        AppToolkitService::Install(nullptr);
        AppApplicationService::Install(nullptr);
        g_services = nullptr;
        AppState::Get().ResetFlags();
        // Zero means no turn left a timer id here. A timer without a window is killed by its id
        // alone.
        if (timer)
            KillTimer(nullptr, timer);
        Win32Test::TearDown();
        // The message queue belongs to the thread and outlives the fixture. A WM_QUIT left in it
        // would end the next test's loop at its first message.
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    // Names windows in the notes and answers their dialog codes.
    void Watch()
    {
        // Handles are compared when a message arrives, not when the hook is set. A returned value
        // is the answer to the message; nullopt just takes the note and leaves the message to its
        // normal handling.
        Recorder::Get().SetHook([this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            const std::string name = NameOf(hwnd);
            switch (msg) {
            case WM_GETDLGCODE:
                Note("dialog-code " + name);
                // DLGC_HASSETSEL marks the control as one that understands EM_SETSEL, which the
                // Tab test needs in order to see the text being selected. Neither flag asks for
                // Tab, so Tab still leaves this control.
                if (hwnd == edit)
                    return DLGC_HASSETSEL | DLGC_WANTCHARS;
                if (hwnd == wantsTab)
                    return wantsTabCode;
                return 0;
            case WM_KEYDOWN:
                Note("keydown " + name);
                return std::nullopt;
            case WM_PAINT:
                Note("paint " + name);
                return std::nullopt;
            case EM_SETSEL:
                // wParam is the start and lParam the end of the selection, so "setsel edit 0 5"
                // covers five characters.
                Note("setsel " + name + " " + std::to_string(wParam) + " " + std::to_string(lParam));
                return 0;
            default:
                return std::nullopt;
            }
        });
    }

    std::string NameOf(HWND hwnd) const
    {
        if (hwnd == top)
            return "top";
        if (hwnd == other)
            return "other";
        if (hwnd == edit)
            return "edit";
        if (hwnd == button)
            return "button";
        if (hwnd == wantsTab)
            return "wantsTab";
        return "?";
    }

    // Looks without removing, so the message is still there for the loop's turn. An elapsed timer
    // or an invalid window counts as well, since Windows makes WM_TIMER and WM_PAINT when the
    // queue is examined.
    bool Pending()
    {
        MSG peek;
        return PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
    }

    // One turn, when a message is waiting (so that it never blocks); the
    // notes it took.
    std::vector<std::string> Turn()
    {
        // Cleared first, so the result holds this turn's notes alone. With nothing waiting, the
        // placeholder text makes a comparison fail visibly instead of hanging the test, and
        // keepGoing keeps its value from the turn before.
        g_events.clear();
        if (!Pending())
            return {"(nothing waiting)"};
        MSG last;
        keepGoing = AppMessageLoopTurn(timer, last);
        return g_events;
    }

    // Turns until nothing waits; every turn's notes.
    std::vector<std::vector<std::string>> Idle()
    {
        std::vector<std::vector<std::string>> turns;
        // The cap keeps this finite, because a repeating timer can go on bringing messages.
        for (int i = 0; i < 100 && Pending(); ++i)
            turns.push_back(Turn());
        return turns;
    }

    // The tests count on the Tab order edit, button, wantsTab. The top window spans x from 0 to
    // 300 and the other starts at 400, so they do not overlap. The closing Idle drains what
    // creation and focus left behind, so that a test's first Turn sees its own message.
    void MakeWindows()
    {
        top = TopLevel(0, 0, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        edit = Child(top, 1, 10, 10, 100, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
        button = Child(top, 2, 10, 40, 100, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
        wantsTab = Child(top, 3, 10, 70, 100, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
        other = TopLevel(400, 0, 100, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetForegroundWindow(top);
        SetFocus(edit);
        Watch();
        Idle();
    }

    // Shift is held around the Tab and brings key messages of its own, so the tests follow a
    // shifted press with Idle, while a plain Tab can be examined with a single Turn.
    void PressTab(bool shift)
    {
        if (shift)
            driver_->PressKey(VK_SHIFT);
        driver_->TypeKey(VK_TAB);
        if (shift)
            driver_->ReleaseKey(VK_SHIFT);
    }

    LoopServices services;
    PumpNote pump;
    UINT_PTR timer = 0;
    bool keepGoing = true;
    HWND top = nullptr, other = nullptr, edit = nullptr, button = nullptr, wantsTab = nullptr;
    // What the control that keeps Tab answers to WM_GETDLGCODE.
    LRESULT wantsTabCode = DLGC_WANTTAB | DLGC_WANTCHARS;
};

bool Has(const std::vector<std::string>& turn, const std::string& event)
{
    return std::find(turn.begin(), turn.end(), event) != turn.end();
}

// Searching backwards from position 0 can only match at the start, so this is a starts-with test:
// "paint" counts "paint top" but not "dialog-code edit".
size_t CountPrefix(const std::vector<std::string>& turn, const std::string& prefix)
{
    return size_t(
        std::count_if(turn.begin(), turn.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
}

TEST_F(AppLoop, OneTurnOffersTheMessageInOrderThenPumpsThenPaintsOnce)
{
    MakeWindows();
    // Both windows are invalidated before the key press, yet the key is retrieved first: WM_PAINT
    // is produced only when no posted or input message is waiting.
    InvalidateRect(top, nullptr, TRUE);
    InvalidateRect(other, nullptr, TRUE);
    driver_->PressKey('A');

    // The key press: toolkit, accelerators, the root's dialog manager (which
    // asks the control and hands it the key), the task pump, one paint.
    const std::vector<std::string> keyTurn = Turn();
    // An assertion rather than an expectation, because the lines below index up to the sixth note.
    // Which of the two windows is painted first is left open, so that note is checked by its
    // prefix only.
    ASSERT_EQ(keyTurn.size(), 6u) << ::testing::PrintToString(keyTurn);
    EXPECT_EQ(std::vector<std::string>(keyTurn.begin(), keyTurn.begin() + 5),
              (std::vector<std::string>{"router", "accelerator", "dialog-code edit", "keydown edit", "pump"}));
    EXPECT_EQ(keyTurn[5].rfind("paint ", 0), 0u) << keyTurn[5];
    EXPECT_TRUE(keepGoing);

    // The other window's paint waited for a later turn, again after the pump.
    const std::string firstPainted = keyTurn[5];
    std::vector<std::string> later;
    for (const auto& turn : Idle())
        later.insert(later.end(), turn.begin(), turn.end());
    const std::string otherPaint = firstPainted == "paint top" ? "paint other" : "paint top";
    // One paint for the window that waited and none for the one already painted: painting
    // validated it, so it does not come round again.
    EXPECT_EQ(std::count(later.begin(), later.end(), otherPaint), 1) << ::testing::PrintToString(later);
    EXPECT_EQ(std::count(later.begin(), later.end(), firstPainted), 0);
    driver_->ReleaseKey('A');
}

TEST_F(AppLoop, AMessageWithoutAWindowIsDispatchedBeforeThePump)
{
    // Static because a lambda used as a timer callback cannot capture. It is reset by hand, since
    // a static keeps its value if the test is repeated in one process.
    static bool fired = false;
    fired = false;
    // With no window given, WM_TIMER carries the callback and DispatchMessage calls it, so the
    // "dispatch" note marks the moment of dispatch.
    const UINT_PTR own = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        fired = true;
        Note("dispatch");
    });
    ASSERT_NE(own, 0u);
    std::vector<std::string> turn;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!fired && std::chrono::steady_clock::now() < deadline) {
        MSG last;
        // The loop's own timer may bring turns before this one fires. Clearing each time leaves
        // the notes of the turn in which the callback ran.
        g_events.clear();
        // Blocks at most until the loop's own 16 ms timer.
        ASSERT_TRUE(AppMessageLoopTurn(timer, last));
        turn = g_events;
    }
    KillTimer(nullptr, own);
    ASSERT_TRUE(fired);
    EXPECT_EQ(turn, (std::vector<std::string>{"router", "accelerator", "dispatch", "pump"}));
}

TEST_F(AppLoop, AMessageTheToolkitTakesGoesNoFurtherButThePumpStillRuns)
{
    MakeWindows();
    // Taken by the router, the key reaches neither the accelerators nor the dialog manager. No
    // paint is noted either, because MakeWindows already drained the pending ones.
    services.routerTakes = WM_KEYDOWN;
    driver_->PressKey('B');
    EXPECT_EQ(Turn(), (std::vector<std::string>{"router", "pump"}));
    driver_->ReleaseKey('B');
}

TEST_F(AppLoop, TabMovesForwardAndShiftTabBackwardWithoutThePump)
{
    MakeWindows();
    ASSERT_EQ(GetFocus(), edit);

    PressTab(false);
    // The control being left is asked first, whether it wants Tab for itself, and then the one
    // that receives the focus. Exactly one turn is taken, so a stray "router" or "pump" would
    // show.
    const std::vector<std::string> tab = Turn();
    EXPECT_EQ(GetFocus(), button);
    // Routed by the loop itself: nobody else saw it and the pump waits a turn.
    EXPECT_EQ(tab, (std::vector<std::string>{"dialog-code edit", "dialog-code button"}));
    Idle();

    PressTab(true);
    std::vector<std::string> notes;
    for (const auto& turn : Idle())
        notes.insert(notes.end(), turn.begin(), turn.end());
    EXPECT_EQ(GetFocus(), edit);
    // The edit control reached by Tab has all its text ("child") selected.
    EXPECT_TRUE(Has(notes, "setsel edit 0 5")) << ::testing::PrintToString(notes);

    // Backwards from the first stop wraps to the last.
    PressTab(true);
    Idle();
    EXPECT_EQ(GetFocus(), wantsTab);
}

TEST_F(AppLoop, TabFromTheRootStartsAtTheFirstStop)
{
    MakeWindows();
    SetFocus(top);
    Idle();
    PressTab(false);
    Idle();
    EXPECT_EQ(GetFocus(), edit);
}

TEST_F(AppLoop, AControlThatWantsTabGetsItAsAKeyPress)
{
    MakeWindows();
    // Either flag is enough to keep Tab: DLGC_WANTTAB names it, DLGC_WANTALLKEYS includes it.
    // DLGC_WANTCHARS alone would not, as the edit control shows.
    for (const LRESULT code : {LRESULT(DLGC_WANTTAB | DLGC_WANTCHARS), LRESULT(DLGC_WANTALLKEYS)}) {
        SCOPED_TRACE(code);
        wantsTabCode = code;
        SetFocus(wantsTab);
        Idle();
        PressTab(false);
        const std::vector<std::string> turn = Turn();
        EXPECT_EQ(GetFocus(), wantsTab);
        EXPECT_TRUE(Has(turn, "router"));
        EXPECT_TRUE(Has(turn, "keydown wantsTab")) << ::testing::PrintToString(turn);
        EXPECT_TRUE(Has(turn, "pump"));
        Idle();
    }
}

TEST_F(AppLoop, WMQuitEndsTheLoopWithItsExitCode)
{
    PostQuitMessage(7);
    EXPECT_EQ(AppMessageLoop(), 7u);
    EXPECT_FALSE(Has(g_events, "pump"));
}

TEST_F(AppLoop, TheQuitFlagAloneEndsTheLoopAtTheNextMessageTheTimerBrings)
{
    // Should the loop's timer not wake it, a late WM_QUIT with code 99 does.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    // Read here because inside the watchdog the same call would return the watchdog's own thread.
    const DWORD loopThread = GetCurrentThreadId();
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate is tested before waiting, so a loop that ends before the watchdog gets
        // this far is not missed.
        if (!done.wait_for(hold, std::chrono::seconds(5), [&] { return finished; }))
            PostThreadMessageW(loopThread, WM_QUIT, 99, 0);
    });
    AppState::Get().SetQuitFlag();
    const WPARAM result = AppMessageLoop();
    {
        // The lock is released before the join. Joining with it held would deadlock, since the
        // watchdog needs it to return from its wait.
        std::lock_guard<std::mutex> hold(lock);
        finished = true;
    }
    done.notify_all();
    watchdog.join();
    EXPECT_NE(result, 99u);
    // The message that ended it went nowhere.
    EXPECT_TRUE(g_events.empty()) << ::testing::PrintToString(g_events);
}

// SIGINT and SIGTERM become the toolkit's quit request at the next turn,
// which the loop's own timer brings.
TEST_F(AppLoop, AStopSignalBecomesTheQuitRequestAndEndsTheLoop)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        AppState::Get().ResetFlags();
        g_events.clear();
        // Installed before the raise, as the default action for either signal would end the test
        // process.
        AppInstallStopSignals();
        ASSERT_EQ(std::raise(signal), 0);
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        const DWORD loopThread = GetCurrentThreadId();
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> hold(lock);
            if (!done.wait_for(hold, std::chrono::seconds(5), [&] { return finished; }))
                PostThreadMessageW(loopThread, WM_QUIT, 99, 0);
        });
        const WPARAM result = AppMessageLoop();
        {
            std::lock_guard<std::mutex> hold(lock);
            finished = true;
        }
        done.notify_all();
        watchdog.join();
        AppRemoveStopSignals();
        EXPECT_NE(result, 99u) << signal;
        EXPECT_TRUE(AppState::Get().IsQuitRequested()) << signal;
        EXPECT_EQ(AppTakeStopSignal(), 0); // taken once
        EXPECT_TRUE(g_events.empty()) << ::testing::PrintToString(g_events);
        // Should the watchdog have posted its WM_QUIT, it is removed here so that the second
        // signal's pass does not end on it.
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
}

TEST_F(AppLoop, WithoutAStopSignalNothingIsTaken)
{
    AppInstallStopSignals();
    EXPECT_EQ(AppTakeStopSignal(), 0);
    // raise returns only after the handler has run, so the signal can be taken on the next line
    // without waiting. Taking it resets it, hence the 0 after that.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(AppTakeStopSignal(), SIGTERM);
    EXPECT_EQ(AppTakeStopSignal(), 0);
    AppRemoveStopSignals();
    EXPECT_STREQ(AppStopSignalName(SIGINT), "SIGINT");
    EXPECT_STREQ(AppStopSignalName(SIGTERM), "SIGTERM");
}

TEST_F(AppLoop, QuitRequestedAfterAPaintIsPendingEndsTheTurnBeforePainting)
{
    MakeWindows();
    InvalidateRect(top, nullptr, TRUE);
    // The router takes the posted message, so the turn goes straight on to the pump with the top
    // window's paint still pending.
    services.routerTakes = WM_APP;
    PostMessageW(top, WM_APP, 0, 0);
    // The quit comes from a task during the pump.
    class QuitTask : public CXTask
    {
    public:
        QuitTask() : CXTask("QuitTask") {}
        void Step() override { AppState::Get().SetQuitFlag(); }
    } quitter;
    // Attached after MakeWindows, whose Idle runs the pump too and would otherwise raise the quit
    // flag early. It is a local object, so it is detached before the checks.
    CXMainTaskHost().Attach(&quitter);
    const std::vector<std::string> turn = Turn();
    CXMainTaskHost().Detach(&quitter);
    EXPECT_FALSE(keepGoing);
    EXPECT_EQ(CountPrefix(turn, "paint"), 0u) << ::testing::PrintToString(turn);
}

// Does without the window layer: force-closing is exercised purely through the installed services
// and FakeWindow objects.
class AppForceClose : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_events.clear();
        g_services = &services;
        AppToolkitService::Install(&services);
        AppApplicationService::Install(&services);
    }
    void TearDown() override
    {
        AppToolkitService::Install(nullptr);
        AppApplicationService::Install(nullptr);
        g_services = nullptr;
    }
    LoopServices services;
};

TEST_F(AppForceClose, EveryWindowShownOrHiddenGetsForceCloseUntilNoneIsLeft)
{
    FakeWindow launch("launch", true, true);
    FakeWindow hidden("hidden", false, true);
    FakeWindow content("content", true, true);
    services.windows = {&launch, &hidden, &content};
    AppForceCloseWindows();
    EXPECT_TRUE(services.windows.empty());
    // Three windows take three rounds of lookup and ForceClose, and a fourth lookup finds nothing
    // and ends it: seven notes. The hidden window is closed in its turn because the lookup
    // includes hidden ones.
    EXPECT_EQ(g_events, (std::vector<std::string>{"frontmost with hidden", "ForceClose launch", "frontmost with hidden",
                                                  "ForceClose hidden", "frontmost with hidden", "ForceClose content",
                                                  "frontmost with hidden"}));
}

TEST_F(AppForceClose, NoWindowMeansNothingIsSent)
{
    AppForceCloseWindows();
    EXPECT_EQ(g_events, (std::vector<std::string>{"frontmost with hidden"}));
}

// The log sink is a lambda without captures, so it finds the test's vector through this pointer;
// while it is null, lines are dropped.
std::vector<std::string>* g_logLines = nullptr;

TEST_F(AppForceClose, AWindowThatStaysOpenDoesNotHoldUpShutdown)
{
    FakeWindow first("first", true, true);
    FakeWindow stubborn("stubborn", true, false);
    FakeWindow last("last", true, true);
    services.windows = {&first, &stubborn, &last};
    std::vector<std::string> lines;
    g_logLines = &lines;
    Zel::LogSetSink([](const char* text, uint32_t length) {
        if (text && g_logLines)
            g_logLines->emplace_back(text, length);
    });
    AppForceCloseWindows();
    // The sink goes first, then the pointer, both before the local vector is destroyed.
    Zel::LogSetSink(nullptr);
    g_logLines = nullptr;
    // The stubborn window is asked once and not again. Closing stops there, so the window behind
    // it is never reached and both remain in the list, with a single log line naming the one that
    // stayed.
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "ForceClose stubborn"), 1);
    EXPECT_EQ(services.windows, (std::vector<FakeWindow*>{&stubborn, &last}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("AppForceCloseWindows> window 'stubborn' is still open after ForceClose"),
              std::string::npos)
        << lines[0];
}

} // namespace
