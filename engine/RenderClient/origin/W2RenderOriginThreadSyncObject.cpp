/*
 * Carries one origin shift across its threads. Prepare fixes the participants, then each either
 * arrives at the barrier in RunOnThread or leaves the count in Withdraw. Both end in
 * ApplyObservers, which moves that thread's observers and gives back its reference. m_barrier
 * guards the counts, the fence and the observer lists.
 */
#include "origin/W2RenderOriginThreadSyncObject.h"

#include "log/ZelLogChannel.h"
#include "origin/W2RenderOriginObserver.h"
#include "renderables/W2RenderWorld.h"
#include "thread/HolvarRenderCommandThread.h"
#include "thread/RenderFrameClock.h"
#include "time/CXClock.h"
#include "time/CXClockWait.h"

#include <chrono>
#include <thread>

W2RenderOriginThreadSyncObject::~W2RenderOriginThreadSyncObject()
{
    if (m_fence) {
        m_fence->ClientFinish();
        m_fence->Release();
        m_fence = nullptr;
    }
}

void W2RenderOriginThreadSyncObject::Prepare(const Registry& registry)
{
    {
        std::lock_guard<std::mutex> hold(m_barrier);
        m_participants += uint32_t(registry.size());
        for (const auto& entry : registry) {
            auto& observers = m_observers[entry.first];
            observers.reserve(entry.second.size());
            for (W2RenderOriginObserver* observer : entry.second)
                observers.emplace_back(observer);
        }
    }
    for (size_t i = 0; i < registry.size(); ++i)
        AddRef();
}

void W2RenderOriginThreadSyncObject::InsertFenceLocked()
{
    // Called with m_barrier held. Later callers find the fence set and return, so one fence covers
    // the whole shift.
    if (m_fence)
        return;
    m_fence = new E2::RenderIface::RenderFence(Zel::PString("RenderOrigin"));
    m_fence->ClientStart(E2::RenderIface::RenderFence::Callback());
}

void W2RenderOriginThreadSyncObject::RunOnThread(HolvarRenderCommandThread* thread)
{
    // The render server first catches up with every world frame already submitted.
    RenderFrameClock& clock = RenderFrameClock::Get();
    const int64_t catchUpEnd = CXClock::MonotonicMillis() + kCatchUpWaitMillis;
    // Bounded, so a server that stops acknowledging delays the shift by about two seconds and no
    // more.
    while (clock.RenderAcknowledgedFrame() < clock.WorldFrameNumber() && CXClock::MonotonicMillis() < catchUpEnd)
        std::this_thread::yield();
    {
        std::unique_lock<std::mutex> lock(m_barrier);
        ++m_arrived;
        m_changed.notify_all();
        const int64_t deadline = CXClock::MonotonicMillis() + kBarrierWaitMillis;
        while (m_arrived < m_participants && !m_timedOut) {
            const int64_t left = deadline - CXClock::MonotonicMillis();
            if (left <= 0) {
                Zel::LogWarning("W2RenderOriginThreadSyncObject::RunOnThread> %u of %u threads missing at the "
                                "origin shift after %lld ms; going on without them",
                                m_participants - m_arrived, m_participants, static_cast<long long>(kBarrierWaitMillis));
                // Waiters see this flag when they wake and leave as well, so one timeout frees
                // them and is logged once.
                m_timedOut = true;
                break;
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(CXClockWaitSliceMillis(left)));
        }
        // The others still see arrived >= participants and leave in turn.
        --m_arrived;
        // Both counts fall together: 3 of 3 becomes 2 of 2, then 1 of 1, which keeps the condition
        // met for threads not yet awake.
        --m_participants;
        InsertFenceLocked();
        m_changed.notify_all();
    }
    ApplyObservers(thread);
}

void W2RenderOriginThreadSyncObject::Withdraw(HolvarRenderCommandThread* thread)
{
    {
        std::lock_guard<std::mutex> hold(m_barrier);
        // Asks whether only this thread was missing: with 2 arrived of 3, 2 + 1 >= 3 lets the
        // waiters go. Adding to m_arrived, rather than subtracting from m_participants, avoids an
        // unsigned wrap at 0.
        const bool ready = m_arrived + 1 >= m_participants;
        if (m_participants > 0)
            --m_participants;
        if (ready)
            InsertFenceLocked();
        m_changed.notify_all();
    }
    ApplyObservers(thread);
}

void W2RenderOriginThreadSyncObject::ApplyObservers(HolvarRenderCommandThread* thread)
{
    std::vector<CXSafePointer<W2RenderOriginObserver>> observers;
    {
        std::lock_guard<std::mutex> hold(m_barrier);
        auto it = m_observers.find(thread);
        // Taken out under the lock and walked without it, so observer callbacks do not hold up the
        // barrier.
        if (it != m_observers.end())
            observers.swap(it->second);
    }
    // Observers destroyed since the shift began read null and are skipped.
    for (auto& weak : observers)
        if (W2RenderOriginObserver* observer = weak.Get())
            observer->ApplyOriginShift();
    // Renderables queued before the shift reach the scene placed for the new origin.
    if (m_owner && m_owner->GetRenderThread() == thread)
        m_owner->ApplyQueuedRenderables();
    // Must stay last: this gives back the thread's reference from Prepare and can delete the
    // object.
    Release();
}

bool W2RenderOriginThreadSyncObject::HasFence()
{
    std::lock_guard<std::mutex> hold(m_barrier);
    return m_fence != nullptr;
}

bool W2RenderOriginThreadSyncObject::TimedOut()
{
    std::lock_guard<std::mutex> hold(m_barrier);
    return m_timedOut;
}
