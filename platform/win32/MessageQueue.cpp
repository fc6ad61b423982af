/*
 * Picks the next message for a thread out of its queue and runs the work other threads have left
 * for it. Take drives the rest: it first runs pending events and sent messages, then tries posted
 * messages, quit, input, paint and timers, and returns the first match. The fields are shared
 * under the window manager's mutex, which is released while window procedures or activation run.
 * After such a gap Take starts over, since the queue may have changed meanwhile. Notify wakes
 * waiters and records what arrived, while CurrentBits works out from the queue itself what is
 * present.
 */
#include "MessageQueue.h"

#include <functional>

#include "Win32Clock.h"
#include "Win32Internal.h"
#include "WindowManager.h"

namespace win32 {

namespace {

// As a window filter this value selects messages that belong to no window, those with a null hwnd.
HWND const kThreadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// Whether the filter range (Windows' convention: 0, 0 for all; lo above hi
// for everything outside hi..lo) lets through any message of a..b.
bool RangeTouches(UINT lo, UINT hi, UINT a, UINT b)
{
    if (lo == 0 && hi == 0)
        return true;
    if (lo <= hi)
        return !(hi < a || lo > b);
    // With lo 10 and hi 5, the range 6..9 is blocked, while 4..7 passes because 4 is not above hi.
    return b >= lo || a <= hi;
}

// The final message of a raw record is not known until it is cooked, so this asks whether the
// filter could admit any keyboard, mouse or non-client mouse message.
bool IsInputRange(UINT lo, UINT hi)
{
    return RangeTouches(lo, hi, WM_KEYFIRST, WM_KEYLAST) || RangeTouches(lo, hi, WM_MOUSEFIRST, WM_MOUSELAST) ||
           RangeTouches(lo, hi, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK);
}

bool WindowMatches(const WindowManager& wm, HWND filter, HWND hwnd)
{
    if (!filter)
        return true;
    if (filter == kThreadOnly)
        return hwnd == nullptr;
    if (hwnd == filter)
        return true;
    // A window filter also admits messages for the windows below it in the tree.
    return wm.IsDescendant(wm.Find(filter), wm.Find(hwnd));
}

} // namespace

void MessageQueue::Notify(UINT qsBits)
{
    wakeBits |= qsBits;
    wake.notify_all();
}

UINT MessageQueue::CurrentBits() const
{
    const WindowManager& wm = WindowManager::Get();
    UINT bits = 0;
    if (!posted.empty() || quitPosted)
        bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!sent.empty())
        bits |= QS_SENDMESSAGE;
    for (const InputRecord& r : input) {
        if (r.message >= WM_KEYFIRST && r.message <= WM_KEYLAST) {
            bits |= QS_KEY;
        } else if (r.message == WM_MOUSEMOVE) {
            bits |= QS_MOUSEMOVE;
        } else {
            // Wheel records are counted here too, being neither keys nor moves.
            bits |= QS_MOUSEBUTTON;
        }
    }
    if (MsUntilTimer(nullptr, Clock::Now()) == 0)
        bits |= QS_TIMER;
    for (WindowRecord* w : wm.WindowsOfQueue(this)) {
        if ((w->hasUpdate || w->internalPaint) && wm.IsVisible(w)) {
            bits |= QS_PAINT;
            break;
        }
    }
    return bits;
}

bool MessageQueue::Take(std::unique_lock<std::mutex>& lock, HWND filter, UINT filterMin, UINT filterMax, UINT flags,
                        MSG* out)
{
    UINT kinds = flags >> 16;
    if (kinds == 0)
        kinds = QS_ALLINPUT | QS_ALLPOSTMESSAGE;
    const bool remove = (flags & PM_REMOVE) != 0;
    for (;;) {
        // Cleared under the lock before the scan. Every step that releases the lock leads back
        // here, so when Take returns, nothing has arrived unseen since this point, and a later
        // Notify shows up as fresh bits.
        wakeBits = 0;
        if (RunOneEvent(lock))
            continue;
        if ((kinds & QS_SENDMESSAGE) && ServeOneSent(lock))
            continue;
        if (kinds & QS_POSTMESSAGE) {
            if (TakePosted(filter, filterMin, filterMax, remove, out))
                return true;
            // Quit is a flag, not a queued message, so it comes out after the posted messages that
            // match. A filter naming a real window holds it back, and a peek without PM_REMOVE
            // leaves it pending.
            if (quitPosted && (filter == nullptr || filter == kThreadOnly) &&
                detail::InRange(WM_QUIT, filterMin, filterMax)) {
                const WindowManager& wm = WindowManager::Get();
                *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, detail::Now32(), wm.cursor};
                if (remove)
                    quitPosted = false;
                return true;
            }
        }
        if (kinds & QS_INPUT) {
            bool again = false;
            if (TakeInput(lock, filter, filterMin, filterMax, remove, out, &again))
                return true;
            if (again)
                continue;
        }
        if ((kinds & QS_PAINT) && detail::InRange(WM_PAINT, filterMin, filterMax) && TakePaint(filter, out))
            return true;
        if ((kinds & QS_TIMER) && detail::InRange(WM_TIMER, filterMin, filterMax) && TakeTimer(filter, remove, out)) {
            return true;
        }
        return false;
    }
}

bool MessageQueue::TakePosted(HWND filter, UINT filterMin, UINT filterMax, bool remove, MSG* out)
{
    const WindowManager& wm = WindowManager::Get();
    // Dead messages are erased as far as the scan gets, even on a peek and even if the filter
    // would have refused them.
    for (auto it = posted.begin(); it != posted.end();) {
        // Messages to windows destroyed since they were posted are dropped.
        if (it->hwnd && !wm.Find(it->hwnd)) {
            it = posted.erase(it);
            continue;
        }
        if (WindowMatches(wm, filter, it->hwnd) && detail::InRange(it->message, filterMin, filterMax)) {
            *out = *it;
            if (remove)
                posted.erase(it);
            return true;
        }
        ++it;
    }
    return false;
}

bool MessageQueue::TakeInput(std::unique_lock<std::mutex>& lock, HWND filter, UINT filterMin, UINT filterMax,
                             bool remove, MSG* out, bool* again)
{
    if (!IsInputRange(filterMin, filterMax))
        return false;
    const WindowManager& wm = WindowManager::Get();
    for (size_t i = 0; i < input.size(); ++i) {
        InputRecord& rec = input[i];
        // Input being cooked further up the stack (a procedure it called runs a
        // loop of its own) is passed over, so that the inner loop still gets input.
        if (rec.cooking)
            continue;
        if (!rec.cooked) {
            // Cooking releases the lock, so the deque may shift and rec may dangle afterwards. The
            // record is therefore named by its serial, and again makes Take rescan instead of
            // going on with this index.
            detail::CookInput(lock, this, rec.serial);
            *again = true;
            return false;
        }
        if (!WindowMatches(wm, filter, rec.msg.hwnd) || !detail::InRange(rec.msg.message, filterMin, filterMax))
            continue;
        *out = rec.msg;
        if (remove)
            input.erase(input.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

// The update flags stay set, so the same window is found again until other code clears them. A
// hidden window ends the search of its whole subtree, while a window of another queue is passed
// over but its children are still searched.
bool MessageQueue::TakePaint(HWND filter, MSG* out)
{
    const WindowManager& wm = WindowManager::Get();
    // Parents before their children, top of the z-order first.
    std::function<WindowRecord*(WindowRecord*)> search = [&](WindowRecord* w) -> WindowRecord* {
        if (!(w->style & WS_VISIBLE))
            return nullptr;
        if (w->queue == this && (w->hasUpdate || w->internalPaint) && WindowMatches(wm, filter, w->hwnd))
            return w;
        for (WindowRecord* child : w->children) {
            if (WindowRecord* found = search(child))
                return found;
        }
        return nullptr;
    };
    for (WindowRecord* top : wm.desktop()->children) {
        if (WindowRecord* found = search(top)) {
            *out = MSG{found->hwnd, WM_PAINT, 0, 0, detail::Now32(), wm.cursor};
            return true;
        }
    }
    return false;
}

// Hands out the matching timer that has been due longest. With elapse 100, due 1000 and now 1350,
// one message is produced and due becomes 1450; a peek leaves due at 1000, so the timer stays
// ready.
bool MessageQueue::TakeTimer(HWND filter, bool remove, MSG* out)
{
    const WindowManager& wm = WindowManager::Get();
    const uint64_t now = Clock::Now();
    TimerRecord* best = nullptr;
    for (TimerRecord& t : timers) {
        if (t.due > now || !WindowMatches(wm, filter, t.hwnd))
            continue;
        if (!best || t.due < best->due)
            best = &t;
    }
    if (!best)
        return false;
    *out =
        MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), wm.cursor};
    // One WM_TIMER however many periods went by; the next period starts now.
    if (remove)
        best->due = now + best->elapse;
    return true;
}

uint64_t MessageQueue::MsUntilTimer(HWND filter, uint64_t now) const
{
    const WindowManager& wm = WindowManager::Get();
    uint64_t best = UINT64_MAX;
    for (const TimerRecord& t : timers) {
        if (!WindowMatches(wm, filter, t.hwnd))
            continue;
        // The times are unsigned, so an overdue timer must be caught before subtracting or its
        // wait would wrap to a huge value.
        uint64_t wait = t.due > now ? t.due - now : 0;
        if (wait < best)
            best = wait;
    }
    return best;
}

bool MessageQueue::ServeOneSent(std::unique_lock<std::mutex>& lock)
{
    if (sent.empty())
        return false;
    std::shared_ptr<SentMessage> sm = sent.front();
    sent.pop_front();
    // Off the sent queue before the lock is released, so a nested message loop cannot serve it
    // twice. Nested calls push and pop in pairs, which keeps this entry last when the procedure
    // returns.
    serving.push_back(sm);
    WNDPROC proc = nullptr;
    if (WindowRecord* w = WindowManager::Get().Find(sm->hwnd))
        proc = w->proc;
    lock.unlock();
    // If the window is gone the result is 0, and the message is still completed below so that its
    // sender does not go on waiting.
    LRESULT result = proc ? detail::CallProc(proc, sm->hwnd, sm->message, sm->wParam, sm->lParam) : 0;
    lock.lock();
    serving.pop_back();
    // The message may have been marked done while the procedure ran; the result stored then
    // stands.
    if (!sm->done) {
        sm->result = result;
        sm->done = true;
        if (sm->sender)
            sm->sender->wake.notify_all();
    }
    return true;
}

bool MessageQueue::RunOneEvent(std::unique_lock<std::mutex>& lock)
{
    if (events.empty())
        return false;
    // Copied and popped first, because the deque may change while the lock is released.
    ThreadEvent ev = events.front();
    events.pop_front();
    lock.unlock();
    if (ev.kind == ThreadEvent::Kind::Activate) {
        detail::ActivateCore(ev.hwnd, WA_ACTIVE);
    } else {
        detail::ActivateCore(nullptr, WA_INACTIVE);
    }
    lock.lock();
    return true;
}

} // namespace win32
