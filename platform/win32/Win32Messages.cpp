// Message queues as callers see them: get, peek, wait, post, send, dispatch,
// and timers.

#include <algorithm>
#include <chrono>

#include <vector>

#include "DisplayDriver.h"
#include "Win32.h"
#include "Win32Clock.h"
#include "Win32Internal.h"
#include "Win32Log.h"
#include "WindowManager.h"

using win32::MessageQueue;
using win32::SentMessage;
using win32::TimerRecord;
using win32::WindowManager;
using win32::WindowRecord;

namespace {

thread_local DWORD t_lastError = 0;

HWND const kThreadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// A window filter names a window or one of the two special values.
bool FilterValid(WindowManager& wm, HWND filter)
{
    if (!filter || filter == kThreadOnly)
        return true;
    if (wm.Find(filter))
        return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

// How long a thread blocked for messages may sleep before it must look again.
std::chrono::milliseconds WaitLimit(MessageQueue* q, HWND filter)
{
    uint64_t wait = q->MsUntilTimer(filter, win32::Clock::Now());
    uint32_t poll = win32::DisplayDriver::Current().GetPollIntervalMs();
    if (poll)
        wait = std::min<uint64_t>(wait, poll);
    // A clock moved by hand wakes the queue itself; the cap only bounds a missed wake.
    wait = std::min<uint64_t>(wait, 1000);
    return std::chrono::milliseconds(wait);
}

} // namespace

namespace win32::detail {

LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

bool SendCore(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT smtoFlags, uint64_t timeoutMs, LRESULT* result)
{
    *result = 0;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return false;
    MessageQueue* self = wm.CurrentQueue();
    if (!w->queue || w->queue == self) {
        WNDPROC proc = w->proc;
        lock.unlock();
        *result = CallProc(proc, hwnd, msg, wParam, lParam);
        return true;
    }
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->message = msg;
    sm->wParam = wParam;
    sm->lParam = lParam;
    sm->sender = self;
    MessageQueue* target = w->queue;
    target->sent.push_back(sm);
    target->Notify(QS_SENDMESSAGE);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs == kInfinite ? 0 : timeoutMs);
    while (!sm->done) {
        // Serving what others send us meanwhile is what keeps two threads that
        // send to each other from deadlocking.
        if (!(smtoFlags & SMTO_BLOCK) && self->ServeOneSent(lock))
            continue;
        if (timeoutMs == kInfinite) {
            self->wake.wait(lock);
        } else if (self->wake.wait_until(lock, deadline) == std::cv_status::timeout && !sm->done) {
            sm->sender = nullptr;
            if (MessageQueue* q = wm.FindQueue(target->threadId)) {
                auto& pending = q->sent;
                pending.erase(std::remove(pending.begin(), pending.end(), sm), pending.end());
            }
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
    }
    *result = sm->result;
    if (sm->receiverEnded && (smtoFlags & SMTO_ERRORONEXIT))
        return false;
    return true;
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    SendCore(hwnd, msg, wParam, lParam, SMTO_NORMAL, kInfinite, &result);
    return result;
}

void PostLocked(MessageQueue* queue, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    queue->posted.push_back(MSG{hwnd, msg, wParam, lParam, Now32(), WindowManager::Get().cursor});
    queue->Notify(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

DWORD Now32()
{
    return static_cast<DWORD>(Clock::Now());
}

size_t Length16(LPCWSTR text)
{
    size_t n = 0;
    if (text) {
        while (text[n])
            ++n;
    }
    return n;
}

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
        const uint8_t lead = byte(i);
        int extra = 0;
        uint32_t c = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            c = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            extra = 1, c = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            extra = 2, c = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            extra = 3, c = lead & 0x07u, least = 0x10000;
        } else {
            extra = -1;
        }
        bool good = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; good && k <= extra; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) {
                good = false;
            } else {
                c = (c << 6) | (byte(i + k) & 0x3Fu);
            }
        }
        if (good && extra > 0 && (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)))
            good = false;
        if (!good) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string ClassArgText(LPCWSTR name)
{
    if (!name)
        return "(null)";
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return ToUtf8(std::u16string_view(name, Length16(name)));
}

} // namespace win32::detail

using namespace win32::detail;

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD code)
{
    t_lastError = code;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    if (!moduleName)
        return WindowManager::Get().programInstance();
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    WindowManager& wm = WindowManager::Get();
    for (;;) {
        win32::DisplayDriver::Current().PumpEvents();
        auto lock = wm.Lock();
        if (!FilterValid(wm, hwnd))
            return -1;
        MessageQueue* q = wm.CurrentQueue();
        if (q->Take(lock, hwnd, filterMin, filterMax, PM_REMOVE, msg)) {
            q->last = *msg;
            return msg->message == WM_QUIT ? 0 : 1;
        }
        q->wake.wait_for(lock, WaitLimit(q, hwnd));
    }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    win32::DisplayDriver::Current().PumpEvents();
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    if (!FilterValid(wm, hwnd))
        return FALSE;
    MessageQueue* q = wm.CurrentQueue();
    if (!q->Take(lock, hwnd, filterMin, filterMax, removeFlags, msg))
        return FALSE;
    q->last = *msg;
    return TRUE;
}

BOOL WaitMessage()
{
    WindowManager& wm = WindowManager::Get();
    for (;;) {
        win32::DisplayDriver::Current().PumpEvents();
        auto lock = wm.Lock();
        MessageQueue* q = wm.CurrentQueue();
        // Anything that arrived since the queue was last looked at ends the wait,
        // messages sent from other threads included; they are served by the next get or peek.
        if (q->wakeBits != 0 || q->MsUntilTimer(nullptr, win32::Clock::Now()) == 0)
            return TRUE;
        q->wake.wait_for(lock, WaitLimit(q, nullptr));
    }
}

DWORD GetQueueStatus(UINT flags)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    UINT now = q->CurrentBits() & flags;
    UINT fresh = q->wakeBits & flags;
    q->wakeBits &= ~flags;
    return static_cast<DWORD>(MAKELONG(fresh, now));
}

namespace {

// The top-level windows a broadcast reaches.
std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> out;
    EnumWindows(
        [](HWND hwnd, LPARAM data) {
            reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

} // namespace

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        for (HWND top : TopLevelWindows())
            PostMessageW(top, msg, wParam, lParam);
        return TRUE;
    }
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    if (!hwnd) {
        PostLocked(wm.CurrentQueue(), nullptr, msg, wParam, lParam);
        return TRUE;
    }
    WindowRecord* w = wm.Find(hwnd);
    if (!w || !w->queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    PostLocked(w->queue, hwnd, msg, wParam, lParam);
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    // As on Windows, a thread has a queue only once it made a window-manager call.
    MessageQueue* q = wm.FindQueue(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    PostLocked(q, nullptr, msg, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    q->quitPosted = true;
    q->quitCode = exitCode;
    q->Notify(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        for (HWND top : TopLevelWindows())
            Send(top, msg, wParam, lParam);
        return 0;
    }
    return Send(hwnd, msg, wParam, lParam);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result)
{
    LRESULT r = 0;
    bool ok = SendCore(hwnd, msg, wParam, lParam, flags, timeoutMs, &r);
    if (result)
        *result = static_cast<DWORD_PTR>(r);
    return ok ? 1 : 0;
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    MessageQueue* self = wm.CurrentQueue();
    if (!w->queue || w->queue == self) {
        WNDPROC proc = w->proc;
        lock.unlock();
        CallProc(proc, hwnd, msg, wParam, lParam);
        return TRUE;
    }
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->message = msg;
    sm->wParam = wParam;
    sm->lParam = lParam;
    w->queue->sent.push_back(sm);
    w->queue->Notify(QS_SENDMESSAGE);
    return TRUE;
}

BOOL ReplyMessage(LRESULT result)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    if (q->serving.empty())
        return FALSE;
    auto& sm = q->serving.back();
    if (!sm->done) {
        sm->result = result;
        sm->done = true;
        if (sm->sender)
            sm->sender->wake.notify_all();
    }
    return TRUE;
}

BOOL InSendMessage()
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    return wm.CurrentQueue()->serving.empty() ? FALSE : TRUE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg)
        return 0;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a callback that belongs to a live timer is called.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        bool live = std::any_of(q->timers.begin(), q->timers.end(), [msg, proc](const TimerRecord& t) {
            return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
        });
        if (!live)
            return 0;
        lock.unlock();
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    WindowRecord* w = wm.Find(msg->hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w->queue && w->queue != q) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        win32::Log::Write("DispatchMessageW> message 0x%04x is for a window of another thread", msg->message);
        return 0;
    }
    WNDPROC proc = w->proc;
    lock.unlock();
    return CallProc(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LONG GetMessageTime()
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    return static_cast<LONG>(wm.CurrentQueue()->last.time);
}

DWORD GetMessagePos()
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    POINT pt = wm.CurrentQueue()->last.pt;
    return static_cast<DWORD>(MAKELONG(pt.x, pt.y));
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC proc)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    if (hwnd) {
        WindowRecord* w = wm.FindOrFail(hwnd);
        if (!w)
            return 0;
        if (w->queue != q) {
            SetLastError(ERROR_ACCESS_DENIED);
            win32::Log::Write("SetTimer> the window belongs to another thread");
            return 0;
        }
    }
    elapseMs = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const uint64_t due = win32::Clock::Now() + elapseMs;
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [hwnd, idEvent](const TimerRecord& t) { return t.hwnd == hwnd && t.id == idEvent; });
    UINT_PTR id = idEvent;
    if (it == q->timers.end() && !hwnd) {
        // A thread timer gets an identifier of its own unless it re-arms one.
        auto used = [&](UINT_PTR candidate) {
            return std::any_of(q->timers.begin(), q->timers.end(),
                               [candidate](const TimerRecord& t) { return !t.hwnd && t.id == candidate; });
        };
        do {
            id = wm.nextThreadTimer++;
        } while (id == 0 || used(id));
    }
    if (it != q->timers.end()) {
        it->proc = proc;
        it->elapse = elapseMs;
        it->due = due;
    } else {
        q->timers.push_back(TimerRecord{hwnd, id, proc, elapseMs, due});
    }
    q->wake.notify_all();
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR idEvent)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [hwnd, idEvent](const TimerRecord& t) { return t.hwnd == hwnd && t.id == idEvent; });
    if (it == q->timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    q->timers.erase(it);
    return TRUE;
}
