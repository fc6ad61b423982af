#include "AppWindowClock.h"
#include "time/CXTestClock.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class AppWindowClock : public win32test::Win32Test
{
protected:
    void TearDown() override
    {
        AppLeaveWindowClock();
        Win32Test::TearDown();
    }
};

// The message loop's timer runs on the kernel clock: a test clock that stands
// still holds it back however long the test takes, and moving the test clock
// makes it due at once, waking a thread blocked in GetMessage.
TEST_F(AppWindowClock, WindowTimersRunOnTheKernelTestClock)
{
    CXTestClock clock;
    clock.Install();
    AppJoinWindowClock();
    HWND hwnd = TopLevel(0, 0, 50, 50, WS_POPUP);
    ASSERT_NE(SetTimer(hwnd, 16, 16, nullptr), 0u);

    MSG msg;
    std::this_thread::sleep_for(std::chrono::milliseconds(40)); // real time passes, test time does not
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));

    clock.AdvanceMillis(15);
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
    clock.AdvanceMillis(1);
    ASSERT_TRUE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 16u);
    EXPECT_EQ(msg.time, DWORD(CXClock::MonotonicMillis()));

    // A thread already waiting for its messages wakes when the clock moves.
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        HWND own = TopLevel(0, 0, 10, 10, WS_POPUP);
        SetTimer(own, 1, 10000, nullptr);
        MSG wait;
        if (GetMessageW(&wait, own, WM_TIMER, WM_TIMER) > 0 && wait.wParam == 1)
            got = true;
        DestroyWindow(own);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!got && std::chrono::steady_clock::now() < deadline) {
        clock.AdvanceMillis(10000);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    waiter.join();
    EXPECT_TRUE(got);
    KillTimer(hwnd, 16);
}

} // namespace
