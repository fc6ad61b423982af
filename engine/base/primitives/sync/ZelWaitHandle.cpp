/*
 * Implements events, semaphores and mutexes on one pattern: under m_lock, CanTakeLocked tests
 * whether a wait may succeed and TakeLocked applies its effect. Single waits sleep on the handle's
 * own condition variable. Multi-object waits list a Waiter in each handle, and WakeLocked pokes it
 * after a change. Being woken grants nothing, so a woken thread tests again before it takes. Locks
 * nest handle first, waiter second.
 */
#include "sync/ZelWaitHandle.h"

#include <algorithm>
#include <chrono>

namespace Zel {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineFor(int32_t timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

// A multi-object waiter: lives on the waiting thread's stack and is listed in
// every handle it waits on; a change of any of them pokes it.
struct WaitHandle::Waiter
{
    std::mutex lock;
    std::condition_variable poke;
    // A flag, so that a poke that comes before the thread sleeps is not lost.
    bool poked = false;
};

WaitHandle* WaitHandle::NewEvent(bool manualReset, bool initiallySet)
{
    auto* h = new WaitHandle(Kind::Event);
    h->m_manualReset = manualReset;
    h->m_signalled = initiallySet;
    return h;
}

WaitHandle* WaitHandle::NewSemaphore(int32_t initialCount, int32_t maximumCount)
{
    if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount)
        return nullptr;
    auto* h = new WaitHandle(Kind::Semaphore);
    h->m_count = initialCount;
    h->m_maximum = maximumCount;
    return h;
}

WaitHandle* WaitHandle::NewMutex(bool initialOwner)
{
    auto* h = new WaitHandle(Kind::Mutex);
    if (initialOwner) {
        h->m_owner = std::this_thread::get_id();
        h->m_recursion = 1;
    }
    return h;
}

WaitHandle::~WaitHandle() = default;

bool WaitHandle::CanTakeLocked(std::thread::id self) const
{
    switch (m_kind) {
    case Kind::Event:
        return m_signalled;
    case Kind::Semaphore:
        return m_count > 0;
    case Kind::Mutex:
        // The owner passes too, which makes the mutex re-entrant; TakeLocked then only deepens
        // m_recursion.
        return m_recursion == 0 || m_owner == self;
    }
    return false;
}

void WaitHandle::TakeLocked(std::thread::id self)
{
    switch (m_kind) {
    case Kind::Event:
        if (!m_manualReset)
            m_signalled = false;
        break;
    case Kind::Semaphore:
        --m_count;
        break;
    case Kind::Mutex:
        m_owner = self;
        ++m_recursion;
        break;
    }
}

void WaitHandle::WakeLocked(bool everyone)
{
    if (everyone) {
        m_changed.notify_all();
    } else {
        m_changed.notify_one();
    }
    // Every listed waiter is poked even for a single unit, since a wait for all may be unable to
    // use it yet. Those that get nothing go back to sleep.
    for (Waiter* w : m_waiters) {
        std::lock_guard<std::mutex> g(w->lock);
        w->poked = true;
        w->poke.notify_one();
    }
}

void WaitHandle::AddWaiter(Waiter* waiter)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_waiters.push_back(waiter);
}

void WaitHandle::RemoveWaiter(Waiter* waiter)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
    if (it != m_waiters.end())
        m_waiters.erase(it);
}

bool WaitHandle::Set()
{
    if (m_kind != Kind::Event)
        return false;
    std::lock_guard<std::mutex> g(m_lock);
    // Signals do not add up: two sets before a wait let one thread through an auto-reset event,
    // not two.
    if (m_signalled)
        return true;
    m_signalled = true;
    WakeLocked(m_manualReset);
    return true;
}

bool WaitHandle::Reset()
{
    if (m_kind != Kind::Event)
        return false;
    std::lock_guard<std::mutex> g(m_lock);
    m_signalled = false;
    return true;
}

bool WaitHandle::ReleaseSemaphore(int32_t count, int32_t* previous)
{
    if (m_kind != Kind::Semaphore || count < 1)
        return false;
    std::lock_guard<std::mutex> g(m_lock);
    // Subtracting avoids overflow in the sum: at 3 of 5 units a count of 2 passes and 3 is
    // refused.
    if (count > m_maximum - m_count)
        return false;
    if (previous)
        *previous = m_count;
    m_count += count;
    WakeLocked(count > 1);
    return true;
}

bool WaitHandle::ReleaseMutex()
{
    if (m_kind != Kind::Mutex)
        return false;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_recursion == 0 || m_owner != std::this_thread::get_id())
        return false;
    // Only the outermost release frees the mutex: after two waits by the owner, the first release
    // goes from 2 to 1 and wakes nobody.
    if (--m_recursion == 0) {
        m_owner = std::thread::id();
        WakeLocked(false);
    }
    return true;
}

uint32_t WaitHandle::Wait(WaitHandle* handle, int32_t timeoutMs)
{
    if (!handle)
        return kWaitFailed;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lk(handle->m_lock);
    auto ready = [&] { return handle->CanTakeLocked(self); };
    if (!ready()) {
        if (timeoutMs == 0)
            return kWaitTimeout;
        if (timeoutMs < 0) {
            handle->m_changed.wait(lk, ready);
        } else if (!handle->m_changed.wait_until(lk, DeadlineFor(timeoutMs), ready)) {
            return kWaitTimeout;
        }
    }
    handle->TakeLocked(self);
    return kWaitObject0;
}

uint32_t WaitHandle::WaitMultiple(WaitHandle* const* handles, uint32_t count, bool waitAll, int32_t timeoutMs)
{
    if (!handles || count == 0 || count > kMaximumWaitObjects)
        return kWaitFailed;
    // Distinct handles in address order: the order every wait for all locks them in.
    WaitHandle* sorted[kMaximumWaitObjects];
    for (uint32_t i = 0; i < count; ++i) {
        if (!handles[i])
            return kWaitFailed;
        sorted[i] = handles[i];
    }
    // One common order keeps two waits for all, given A, B and B, A, from each holding the lock
    // the other needs.
    std::sort(sorted, sorted + count);
    WaitHandle** sortedEnd = std::unique(sorted, sorted + count);
    if (waitAll && sortedEnd != sorted + count)
        return kWaitFailed;
    // A wait for any may name a handle twice; A, B, A gives 2 here, so the waiter is listed once
    // in each.
    const uint32_t distinct = static_cast<uint32_t>(sortedEnd - sorted);

    const std::thread::id self = std::this_thread::get_id();
    auto tryTake = [&]() -> int32_t {
        if (waitAll) {
            for (uint32_t i = 0; i < distinct; ++i)
                sorted[i]->m_lock.lock();
            // Tests and takes happen with all the locks held, so nothing is taken unless
            // everything can be, and no other thread sees a part of it.
            bool all = true;
            for (uint32_t i = 0; i < distinct && all; ++i)
                all = sorted[i]->CanTakeLocked(self);
            if (all) {
                for (uint32_t i = 0; i < distinct; ++i)
                    sorted[i]->TakeLocked(self);
            }
            for (uint32_t i = distinct; i-- > 0;)
                sorted[i]->m_lock.unlock();
            return all ? 0 : -1;
        }
        // Goes through the caller's order, not the sorted one, because the result is the caller's
        // index: with 1 and 2 both ready it returns 1.
        for (uint32_t i = 0; i < count; ++i) {
            std::lock_guard<std::mutex> g(handles[i]->m_lock);
            if (handles[i]->CanTakeLocked(self)) {
                handles[i]->TakeLocked(self);
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    };

    int32_t taken = tryTake();
    if (taken >= 0)
        return kWaitObject0 + static_cast<uint32_t>(taken);
    if (timeoutMs == 0)
        return kWaitTimeout;

    const Clock::time_point deadline = timeoutMs > 0 ? DeadlineFor(timeoutMs) : Clock::time_point::max();
    Waiter waiter;
    for (uint32_t i = 0; i < distinct; ++i)
        sorted[i]->AddWaiter(&waiter);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(waiter.lock);
            // Cleared before the check; clearing after it would erase the poke for a change the
            // check had missed.
            waiter.poked = false;
        }
        // Registered before this check, so a change after it pokes the waiter.
        taken = tryTake();
        if (taken >= 0)
            break;
        // Locked only once tryTake has let go of the handle locks. WakeLocked takes a handle's
        // lock and then this one, so holding this one across tryTake could deadlock.
        std::unique_lock<std::mutex> lk(waiter.lock);
        auto poked = [&] { return waiter.poked; };
        if (timeoutMs < 0) {
            waiter.poke.wait(lk, poked);
        } else if (!waiter.poke.wait_until(lk, deadline, poked)) {
            // Here taken is still -1, so the wait reports kWaitTimeout.
            break;
        }
    }
    // The waiter dies with this stack frame, so it must leave every list first. RemoveWaiter takes
    // the handle's lock and thereby also waits out a WakeLocked that is still poking it.
    for (uint32_t i = 0; i < distinct; ++i)
        sorted[i]->RemoveWaiter(&waiter);
    return taken >= 0 ? kWaitObject0 + static_cast<uint32_t>(taken) : kWaitTimeout;
}

} // namespace Zel
