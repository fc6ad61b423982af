/*
 * Checks the thread message queue: the order in which posted messages, input, paint, timers and
 * quit come out, how filters select, and how sends between threads are served, time out or fail.
 * Tests of order work on one thread, with a manual clock where periods matter. Tests of sending
 * start a second thread, hand over its window or identifier under a mutex and condition variable,
 * and watch deliveries through a hook in the recorder. A send to another thread's window waits
 * until that thread looks at its queue, so the side that owns the window has to pump before it
 * joins the sender.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ManualClock.h"
#include "Win32TestSupport.h"

using win32test::Kinds;
using win32test::Pump;
using win32test::PumpUntil;
using win32test::Recorder;
using win32test::Win32Test;

namespace {

// Empties the queue and returns the kinds in the order they came. Dispatching is part of it:
// WM_PAINT stays pending until the window has painted, so a loop that only removed messages would
// get it again and again. With lo and hi both 0 no range applies.
std::vector<UINT> Drain(HWND filter = nullptr, UINT lo = 0, UINT hi = 0)
{
    std::vector<UINT> out;
    MSG msg;
    while (PeekMessageW(&msg, filter, lo, hi, PM_REMOVE)) {
        out.push_back(msg.message);
        DispatchMessageW(&msg);
    }
    return out;
}

} // namespace

TEST_F(Win32Test, PostedMessagesComeInOrderAndFiltersSelect)
{
    HWND a = TopLevel(0, 0, 100, 100, WS_POPUP);
    HWND b = TopLevel(0, 0, 100, 100, WS_POPUP);
    PostMessageW(a, WM_USER + 1, 0, 0);
    PostMessageW(nullptr, WM_USER + 2, 0, 0);
    PostMessageW(b, WM_USER + 3, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 4, 0, 0);
    PostMessageW(a, WM_APP, 0, 0);

    // A window filter takes only that window's messages; a range only its kinds.
    MSG msg;
    // Takes the third message posted and leaves those before it in place.
    ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3);
    // PM_NOREMOVE leaves WM_APP queued, so it still turns up in the Drain below.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_EQ(msg.hwnd, a);
    // Only messages without a window.
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER + 1, WM_USER + 4, WM_APP}));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    // Posts to a destroyed window are dropped with it; bad targets fail.
    PostMessageW(b, WM_USER, 0, 0);
    DestroyWindow(b);
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(PostMessageW(b, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostThreadMessageW(0xFFFFFF, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    // GetMessageW reports an error as -1, which is not zero: a loop that tests only for nonzero
    // would keep running.
    EXPECT_EQ(GetMessageW(&msg, b, 0, 0), -1);
}

TEST_F(Win32Test, PaintAndTimersComeOnlyWhenNothingElseWaits)
{
    win32::ManualClock& clock = UseManualClock();
    HWND hwnd = TopLevel(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    // Gets the first paint out of the way, so that the WM_PAINT below comes from InvalidateRect
    // alone.
    Pump();
    SetTimer(hwnd, 7, 50, nullptr);
    InvalidateRect(hwnd, nullptr, FALSE);
    clock.Advance(500); // ten periods: still one WM_TIMER
    PostMessageW(hwnd, WM_USER, 0, 0);
    PostMessageW(hwnd, WM_USER + 1, 0, 0);
    driver_->MoveMouse(20, 20);

    MSG msg;
    // Peeking at the paint message does not take it: it stays until painted.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hwnd);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
    std::vector<UINT> order = Drain();
    // The timer was set and due before anything was posted, yet it comes last: posted messages go
    // first, then input, then paint, then timers.
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_MOUSEMOVE, WM_PAINT, WM_TIMER}));

    // Once painted and with the timer not due, nothing is left.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // The WM_TIMER just taken started a new period of 50, so 49 is one short and the next step of
    // 1 makes it due.
    clock.Advance(49);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    clock.Advance(1);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 7u);
    // Re-arming replaces the timer; killing it stops it.
    EXPECT_EQ(SetTimer(hwnd, 7, 10, nullptr), 7u);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    clock.Advance(1000);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // The timer is already gone, so a second kill fails.
    EXPECT_FALSE(KillTimer(hwnd, 7));
}

TEST_F(Win32Test, TimerCallbacksAndDestroyedWindowsTimers)
{
    win32::ManualClock& clock = UseManualClock();
    // A timer callback is a plain function pointer, so its lambda can capture nothing and has to
    // report through statics. They outlive the test, hence the reset of the count before use.
    static int calls = 0;
    static UINT_PTR seenId = 0;
    calls = 0;
    HWND hwnd = TopLevel(0, 0, 10, 10, WS_POPUP);
    // Without a window the passed identifier does not name the timer; the returned one does, and
    // the callback must be given that.
    UINT_PTR id = SetTimer(nullptr, 0, 20, [](HWND, UINT msg, UINT_PTR timer, DWORD) {
        ++calls;
        seenId = timer;
        EXPECT_EQ(msg, WM_TIMER);
    });
    ASSERT_NE(id, 0u);
    SetTimer(hwnd, 3, 20, nullptr);
    clock.Advance(20);
    Pump();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenId, id);
    // A forged WM_TIMER with a callback that is no timer's is not called.
    MSG forged{nullptr, WM_TIMER, 999, reinterpret_cast<LPARAM>(+[](HWND, UINT, UINT_PTR, DWORD) { ++calls; }), 0, {}};
    DispatchMessageW(&forged);
    EXPECT_EQ(calls, 1);
    // The window's timer goes with the window.
    DestroyWindow(hwnd);
    // With the thread's timer killed, a message after the next 100 could only come from the
    // destroyed window's timer.
    KillTimer(nullptr, id);
    clock.Advance(100);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Runs on real time, unlike the tests with a manual clock, because GetMessageW itself has to block
// until the timer is due. The limits are loose on both sides: 15 for a period of 16, and a full
// second for a busy machine.
TEST_F(Win32Test, SixteenMillisecondThreadTimerWakesABlockedGetMessage)
{
    // As the program's main loop arms it: no window, no callback, identifier 1 at first.
    UINT_PTR id = SetTimer(nullptr, 1, 16, nullptr);
    ASSERT_NE(id, 0u);
    const auto start = std::chrono::steady_clock::now();
    MSG msg;
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, id);
    EXPECT_GE(waited, std::chrono::milliseconds(15));
    EXPECT_LT(waited, std::chrono::seconds(1));
    // Re-arming with the identifier it returned keeps that identifier.
    EXPECT_EQ(SetTimer(nullptr, id, 16, nullptr), id);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.wParam, id);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(Win32Test, QuitComesAfterPostedMessagesWithItsCode)
{
    PostMessageW(nullptr, WM_USER, 0, 0);
    PostQuitMessage(3);
    PostMessageW(nullptr, WM_USER + 1, 0, 0);
    MSG msg;
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_USER + 1);
    // GetMessageW returns 0 for WM_QUIT alone, which is what ends an ordinary message loop. The
    // quit was requested between the two posts but waits until both are out.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // Quit is delivered once; taking it clears the request.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, SendFromAnotherThreadIsServedWhileTheOwnerPumps)
{
    HWND hwnd = TopLevel(0, 0, 100, 100, WS_POPUP);
    const DWORD mainThread = GetCurrentThreadId();
    std::atomic<DWORD> servedOn{0};
    std::atomic<bool> inSend{false};
    // The hook answers WM_APP itself and notes where it runs: on the thread that owns the window,
    // not on the sender's. The answer is w + l, here 20 + 22 = 42.
    Recorder::Get().SetHook([&](HWND, UINT msg, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        if (msg != WM_APP)
            return std::nullopt;
        servedOn = GetCurrentThreadId();
        inSend = InSendMessage() != FALSE;
        return static_cast<LRESULT>(w) + l;
    });
    std::atomic<LRESULT> result{0};
    std::atomic<bool> finished{false};
    std::thread sender([&] {
        result = SendMessageW(hwnd, WM_APP, 20, 22);
        finished = true;
        // Posted after finished is set, so by the time this message reaches the pump the condition
        // already holds.
        PostThreadMessageW(mainThread, WM_APP + 1, 0, 0);
    });
    // The sender waits; nothing is served until this thread looks at its queue.
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    // Joining before pumping would hang: the sender waits for this thread, which would be waiting
    // for the sender.
    sender.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(servedOn.load(), mainThread);
    EXPECT_TRUE(inSend.load());
    // Back outside the hook, this thread is no longer handling a sent message.
    EXPECT_FALSE(InSendMessage());
}

TEST_F(Win32Test, ThreadsSendingToEachOtherDoNotDeadlock)
{
    HWND mine = TopLevel(0, 0, 100, 100, WS_POPUP);
    std::mutex m;
    std::condition_variable cv;
    HWND theirs = nullptr;
    std::atomic<LRESULT> outer{0};
    std::atomic<bool> finished{false};
    const DWORD mainThread = GetCurrentThreadId();
    // The main window, asked from the worker, asks the worker's window in turn
    // while the worker is still waiting for the first answer.
    Recorder::Get().SetHook([&](HWND hwnd, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_APP)
            return std::nullopt;
        if (hwnd == mine)
            return SendMessageW(theirs, WM_APP, w * 2, 0) + 1;
        return static_cast<LRESULT>(w) * 10;
    });
    std::thread worker([&] {
        HWND w = TopLevel(0, 0, 10, 10, WS_POPUP);
        {
            std::lock_guard<std::mutex> lock(m);
            theirs = w;
        }
        cv.notify_all();
        outer = SendMessageW(mine, WM_APP, 2, 0);
        finished = true;
        PostThreadMessageW(mainThread, WM_NULL, 0, 0);
        // A window can be destroyed only by the thread that made it.
        DestroyWindow(w);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // The hook reads theirs, so pumping may start only once the worker has set it.
        cv.wait(lock, [&] { return theirs != nullptr; });
    }
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(outer.load(), 41);
}

TEST_F(Win32Test, SendTimesOutWhenTheOwnerDoesNotPump)
{
    std::mutex m;
    std::condition_variable cv;
    HWND theirs = nullptr;
    bool release = false;
    std::atomic<int> served{0};
    Recorder::Get().SetHook([&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_APP)
            ++served;
        return std::nullopt;
    });
    std::thread owner([&] {
        HWND w = TopLevel(0, 0, 10, 10, WS_POPUP);
        std::unique_lock<std::mutex> lock(m);
        theirs = w;
        cv.notify_all();
        // The owner sleeps on the condition variable instead of looking at its queue, so the send
        // cannot be served within its 30 milliseconds.
        cv.wait(lock, [&] { return release; });
        lock.unlock();
        // Pumping after the release would run the hook if the timed-out message were still queued;
        // served must stay 0.
        Pump();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return theirs != nullptr; });
    }
    DWORD_PTR answer = 123;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutW(theirs, WM_APP, 0, 0, SMTO_NORMAL, 30, &answer), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    owner.join();
    // The abandoned message is not served later.
    EXPECT_EQ(served.load(), 0);
}

// A thread that ends takes its windows with it, each parent with its
// children, whatever order the windows are listed in.
TEST_F(Win32Test, AnEndingThreadsWindowsVanishWithTheirChildren)
{
    // Written by the thread alone and read only after the join, so it needs no lock.
    std::vector<HWND> made;
    std::thread owner([&] {
        for (int i = 0; i < 6; ++i) {
            HWND parent = TopLevel(0, 0, 50, 50, WS_POPUP);
            made.push_back(parent);
            for (int k = 0; k < 4; ++k)
                made.push_back(Child(parent, 100 + k, k, k, 5, 5));
        }
    });
    owner.join();
    // Six parents with four children each: 6 * (1 + 4) = 30.
    ASSERT_EQ(made.size(), 30u);
    for (HWND w : made)
        EXPECT_FALSE(IsWindow(w));
}

TEST_F(Win32Test, NotifyMessagesDoNotWait)
{
    HWND mine = TopLevel(0, 0, 100, 100, WS_POPUP);
    std::atomic<int> got{0};
    Recorder::Get().SetHook([&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_APP)
            ++got;
        return std::nullopt;
    });
    // The call returns although the window's thread is sitting in join and serves nothing. The
    // hook runs only once that thread pumps.
    std::thread t([&] { EXPECT_TRUE(SendNotifyMessageW(mine, WM_APP, 0, 0)); });
    t.join();
    EXPECT_EQ(got.load(), 0);
    Pump();
    EXPECT_EQ(got.load(), 1);
}

TEST_F(Win32Test, WaitMessageReturnsForNewInputOnly)
{
    std::mutex m;
    std::condition_variable cv;
    DWORD waiter = 0;
    std::atomic<bool> woke{false};
    std::thread t([&] {
        MSG msg;
        // The queue must exist before the identifier is given away, or the post could fail. As the
        // peek finds nothing, a later post counts as new even if it lands before WaitMessage is
        // called.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // makes the queue
        {
            std::lock_guard<std::mutex> lock(m);
            waiter = GetCurrentThreadId();
        }
        cv.notify_all();
        WaitMessage();
        woke = true;
        EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_USER);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return waiter != 0; });
    }
    EXPECT_TRUE(PostThreadMessageW(waiter, WM_USER, 0, 0));
    t.join();
    EXPECT_TRUE(woke.load());
}

TEST_F(Win32Test, SendToAThreadThatEndsWithoutServingReturns)
{
    std::mutex m;
    std::condition_variable cv;
    HWND theirs = nullptr;
    std::atomic<bool> pendingAtExit{false};
    std::thread owner([&] {
        HWND w = TopLevel(0, 0, 10, 10, WS_POPUP);
        {
            std::lock_guard<std::mutex> lock(m);
            theirs = w;
        }
        cv.notify_all();
        // Returns once the send below has arrived; the thread then ends unserved.
        WaitMessage();
        // The high word tells what is in the queue now, the low word only what is new since the
        // last look. The bit proves that the send had arrived and was still unserved when the
        // thread ended.
        pendingAtExit = (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0;
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return theirs != nullptr; });
    }
    DWORD_PTR answer = 5;
    // The send has to fail because the receiving thread ends, not because the 5000 milliseconds
    // run out. The answer, 5 beforehand, is set to 0.
    EXPECT_EQ(SendMessageTimeoutW(theirs, WM_APP, 0, 0, SMTO_ERRORONEXIT, 5000, &answer), 0);
    EXPECT_EQ(answer, 0u);
    owner.join();
    EXPECT_TRUE(pendingAtExit.load());
    EXPECT_FALSE(IsWindow(theirs));
}
