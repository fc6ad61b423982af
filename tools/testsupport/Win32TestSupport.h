#pragma once
// Shared pieces of the window-layer tests: a recording window procedure, a
// fixture that registers test classes and cleans up, and a message pump.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "HeadlessDriver.h"
#include "ManualClock.h"
#include "Win32.h"
#include "Win32Clock.h"

namespace win32test {

struct Record
{
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message to a window of the test classes is recorded; a test hook may
// answer it, otherwise DefWindowProcW does.
class Recorder
{
public:
    using Hook = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    static Recorder& Get()
    {
        static Recorder r;
        return r;
    }
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        Recorder& r = Get();
        Hook hook;
        {
            std::lock_guard<std::mutex> lock(r.mutex_);
            r.records_.push_back(Record{hwnd, msg, wParam, lParam});
            hook = r.hook_;
        }
        if (hook) {
            if (auto answer = hook(hwnd, msg, wParam, lParam))
                return *answer;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    void SetHook(Hook hook)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.clear();
    }
    std::vector<Record> All()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    // Messages of the given kinds, in order, for any window (hwnd null) or one.
    std::vector<Record> Of(const std::vector<UINT>& kinds, HWND hwnd = nullptr)
    {
        std::vector<Record> out;
        for (const Record& r : All()) {
            if (hwnd && r.hwnd != hwnd)
                continue;
            for (UINT k : kinds) {
                if (r.msg == k) {
                    out.push_back(r);
                    break;
                }
            }
        }
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<Record> records_;
    Hook hook_;
};

// Takes every message available now, offering it to IsDialogMessageW of
// dialog first when one is given.
inline int Pump(HWND dialog = nullptr)
{
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ++count;
        if (msg.message == WM_QUIT)
            continue;
        if (dialog && IsDialogMessageW(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return count;
}

// Pumps the thread's messages until done() holds or the real-time limit passes,
// with a thread timer of the given period so the loop wakes even when nothing arrives.
inline bool PumpWhileWaiting(const std::function<bool()>& done, std::chrono::milliseconds limit, UINT timerMillis)
{
    UINT_PTR timer = SetTimer(nullptr, 0, timerMillis, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    MSG msg;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, timer);
    return done();
}

// Pumps until done() holds, with a 16 ms timer; gives up after two seconds.
inline bool PumpUntil(const std::function<bool()>& done)
{
    return PumpWhileWaiting(done, std::chrono::seconds(2), 16);
}

class Win32Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int serial = 0;
        ++serial;
        plainClass_ = u"VoskTestPlain" + Number(serial);
        clickClass_ = u"VoskTestClicks" + Number(serial);
        Register(plainClass_.c_str(), 0, 16);
        Register(clickClass_.c_str(), CS_DBLCLKS, 0);
        driver_ = win32::HeadlessDriver::Current();
        ASSERT_NE(driver_, nullptr);
        Recorder::Get().SetHook(nullptr);
        Recorder::Get().Clear();
    }

    void TearDown() override
    {
        // Hooks capture the test's locals, which are gone by now.
        Recorder::Get().SetHook(nullptr);
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND hwnd, LPARAM) {
                DestroyWindow(hwnd);
                return TRUE;
            },
            0);
        Pump();
        win32::Clock::Install(nullptr);
        ReleaseInput();
        Recorder::Get().SetHook(nullptr);
        Recorder::Get().Clear();
        UnregisterClassW(plainClass_.c_str(), nullptr);
        UnregisterClassW(clickClass_.c_str(), nullptr);
    }

    // Time then moves only when the test moves it.
    win32::ManualClock& UseManualClock(uint64_t startMs = 100000)
    {
        clock_.Set(startMs);
        win32::Clock::Install(&clock_);
        return clock_;
    }

    // Lets go of every key and button a test left pressed.
    void ReleaseInput()
    {
        for (int vk = 1; vk < 256; ++vk) {
            if (!(GetAsyncKeyState(vk) & 0x8000))
                continue;
            if (vk == VK_LBUTTON) {
                driver_->ReleaseButton(win32::MouseButton::Left);
            } else if (vk == VK_RBUTTON) {
                driver_->ReleaseButton(win32::MouseButton::Right);
            } else if (vk == VK_MBUTTON) {
                driver_->ReleaseButton(win32::MouseButton::Middle);
            } else if (vk != VK_XBUTTON1 && vk != VK_XBUTTON2) {
                driver_->ReleaseKey(static_cast<BYTE>(vk));
            }
        }
        Pump();
        // With no window left to read the releases, the thread's own state is cleared here.
        BYTE none[256] = {};
        SetKeyboardState(none);
    }

    static std::u16string Number(int n)
    {
        std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }

    static void Register(LPCWSTR name, UINT style, int extraBytes)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = style;
        wc.lpfnWndProc = &Recorder::Proc;
        wc.cbWndExtra = extraBytes;
        wc.lpszClassName = name;
        ASSERT_NE(RegisterClassExW(&wc), 0);
    }

    HWND TopLevel(int x, int y, int w, int h, DWORD style = WS_OVERLAPPEDWINDOW, LPCWSTR cls = nullptr)
    {
        return CreateWindowExW(0, cls ? cls : plainClass_.c_str(), u"top", style, x, y, w, h, nullptr, nullptr, nullptr,
                               nullptr);
    }

    HWND Child(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE, DWORD exStyle = 0,
               LPCWSTR cls = nullptr)
    {
        return CreateWindowExW(exStyle, cls ? cls : plainClass_.c_str(), u"child", style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    }

    std::u16string plainClass_;
    std::u16string clickClass_;
    win32::HeadlessDriver* driver_ = nullptr;
    win32::ManualClock clock_;
};

inline std::vector<UINT> Kinds(const std::vector<Record>& records)
{
    std::vector<UINT> out;
    for (const Record& r : records)
        out.push_back(r.msg);
    return out;
}

} // namespace win32test
