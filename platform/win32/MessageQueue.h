#pragma once
// The message queue of one thread: posted messages, hardware input, messages
// sent from other threads, timers and the thread's keyboard, focus and
// activation state. Every field is guarded by the window manager's mutex.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Win32.h"

namespace win32 {

// A message sent to a window of another thread, waiting to be served.
struct SentMessage
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    class MessageQueue* sender = nullptr; // null when no reply is awaited
    LRESULT result = 0;
    bool done = false;
    bool receiverEnded = false;
};

// Hardware input as the input sink queued it; cooked into a window message
// the first time the owning thread looks at it.
struct InputRecord
{
    uint64_t serial = 0;
    UINT message = 0;      // WM_MOUSEMOVE, WM_xBUTTONDOWN/UP, WM_MOUSEWHEEL/HWHEEL, WM_(SYS)KEYDOWN/UP
    HWND target = nullptr; // mouse input: the window chosen when it arrived
    POINT pt{};            // cursor position, screen coordinates
    DWORD time = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    BYTE vk = 0;     // key-state change this input carries (0: none)
    BYTE vkSide = 0; // the left or right form of a modifier key
    bool down = false;
    bool cooking = false; // its thread is cooking it with the lock released
    bool cooked = false;
    MSG msg{};
};

// Work the window manager leaves for the owning thread (activation changes
// asked for by other threads).
struct ThreadEvent
{
    enum class Kind
    {
        Activate,
        Deactivate
    };
    Kind kind = Kind::Activate;
    HWND hwnd = nullptr;
};

struct TimerRecord
{
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    TIMERPROC proc = nullptr;
    UINT elapse = 0;
    uint64_t due = 0;
};

class MessageQueue
{
public:
    explicit MessageQueue(DWORD threadId) : threadId(threadId) {}

    // Records arrivals of the given QS_ kinds and wakes the thread. Lock held.
    void Notify(UINT qsBits);
    // QS_ kinds of everything present now. Lock held.
    UINT CurrentBits() const;

    // Takes the next message that passes the filter, in Windows' order: sent
    // messages (served, not returned), posted, WM_QUIT, input, WM_PAINT,
    // WM_TIMER. Serving and cooking call window procedures, so the lock is
    // released and taken again inside. Returns false when nothing matched.
    bool Take(std::unique_lock<std::mutex>& lock, HWND filter, UINT filterMin, UINT filterMax, UINT flags, MSG* out);
    // Serves one message sent from another thread, if any. Lock held on entry and exit.
    bool ServeOneSent(std::unique_lock<std::mutex>& lock);
    // Runs one pending thread event, if any. Lock held on entry and exit.
    bool RunOneEvent(std::unique_lock<std::mutex>& lock);
    // Milliseconds until the first timer passing the filter is due (0: due now),
    // or UINT64_MAX without timers.
    uint64_t MsUntilTimer(HWND filter, uint64_t now) const;

    const DWORD threadId;
    std::condition_variable wake;
    std::deque<MSG> posted;
    std::deque<InputRecord> input;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<ThreadEvent> events;
    std::vector<TimerRecord> timers;
    std::vector<std::shared_ptr<SentMessage>> serving; // innermost last
    bool quitPosted = false;
    int quitCode = 0;
    UINT wakeBits = 0;
    BYTE keyState[256] = {};
    HWND focus = nullptr;
    HWND active = nullptr;
    MSG last{};
    uint64_t nextInputSerial = 1;

private:
    bool TakePosted(HWND filter, UINT filterMin, UINT filterMax, bool remove, MSG* out);
    bool TakeInput(std::unique_lock<std::mutex>& lock, HWND filter, UINT filterMin, UINT filterMax, bool remove,
                   MSG* out, bool* again);
    bool TakePaint(HWND filter, MSG* out);
    bool TakeTimer(HWND filter, bool remove, MSG* out);
};

} // namespace win32
