#pragma once

#include "fence/RenderFence.h"
#include "memory/CXSafePointer.h"
#include "memory/DynamicReferenceCount.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class HolvarRenderCommandThread;
class W2RenderOriginObserver;
class W2RenderWorld;

// One origin shift: the threads that own observers meet at its barrier, the
// first to leave inserts the "RenderOrigin" fence, each moves its observers,
// and the last reference released lets the fence go, so the server sees the
// whole shift between the fence's insertion and release.
//
// A participant that never arrives cannot hold the others: a thread that is
// not running, or whose queue refuses or drops the command unrun, is
// withdrawn (its observers are moved where the withdrawal happens), and a
// barrier wait gives up after kBarrierWaitMillis with a log line.
//
// Lock order: the barrier lock alone (observers are moved without it).
class W2RenderOriginThreadSyncObject : public DynamicReferenceCount
{
public:
    using Registry = std::map<HolvarRenderCommandThread*, std::set<W2RenderOriginObserver*>>;

    static constexpr int64_t kBarrierWaitMillis = 5000;
    // How long a participant lets the render server catch up with the world first.
    static constexpr int64_t kCatchUpWaitMillis = 2000;

    explicit W2RenderOriginThreadSyncObject(W2RenderWorld* owner) : m_owner(owner) {}
    // Releases the fence, once every participant has moved its observers.
    ~W2RenderOriginThreadSyncObject() override;

    // Takes the registry's threads and weak references to their observers;
    // one reference more per thread.
    void Prepare(const Registry& registry);
    // On the participating thread, as a command.
    void RunOnThread(HolvarRenderCommandThread* thread);
    // For a thread that cannot run the command: it stops counting for the
    // barrier, and its observers are moved here.
    void Withdraw(HolvarRenderCommandThread* thread);

    bool HasFence();
    bool TimedOut();

private:
    void InsertFenceLocked();
    void ApplyObservers(HolvarRenderCommandThread* thread);

    W2RenderWorld* m_owner;
    std::mutex m_barrier;
    std::condition_variable m_changed;
    uint32_t m_participants = 0;
    uint32_t m_arrived = 0;
    bool m_timedOut = false;
    std::map<HolvarRenderCommandThread*, std::vector<CXSafePointer<W2RenderOriginObserver>>> m_observers;
    E2::RenderIface::RenderFence* m_fence = nullptr;
};
