/*
 * Holds the origin cell and, when the focus strays too far, posts one shift command to each
 * registered thread. UpdateFocus stores the new cell before Shift posts, so a thread running its
 * part reads the new origin. Prepare adds one reference to the sync object per thread, and each
 * part gives one back by running or withdrawing.
 */
#include "origin/W2RenderOrigin.h"

#include "origin/W2RenderOriginThreadSyncObject.h"
#include "thread/HolvarRenderCommandThread.h"
#include "thread/RenderFrameClock.h"

#include <memory>
#include <vector>

namespace W2RenderOriginLocal {

// One thread's part in a shift. When its command is dropped unrun (the queue
// closed or destroyed, the thread gone) the last copy withdraws the thread,
// so no barrier ever waits for it.
struct Participation
{
    Participation(W2RenderOriginThreadSyncObject* shift, HolvarRenderCommandThread* thread) : sync(shift), owner(thread)
    {
    }
    ~Participation()
    {
        // Run and WithdrawNow set done first, so a thread's reference is given back once,
        // whichever way its part ends.
        if (!done)
            sync->Withdraw(owner);
    }
    void Run()
    {
        done = true;
        sync->RunOnThread(owner);
    }
    void WithdrawNow()
    {
        done = true;
        sync->Withdraw(owner);
    }

    W2RenderOriginThreadSyncObject* sync; // one of the references Prepare added
    HolvarRenderCommandThread* owner;
    bool done = false;
};

} // namespace W2RenderOriginLocal

W2RenderOrigin::W2RenderOrigin(W2RenderWorld* owner) : m_owner(owner) {}

W2RenderOrigin::~W2RenderOrigin() = default;

void W2RenderOrigin::AddObserver(HolvarRenderCommandThread* thread, W2RenderOriginObserver* observer)
{
    if (!thread || !observer || !thread->IsFenced())
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_registry[thread].insert(observer);
}

void W2RenderOrigin::RemoveObserver(HolvarRenderCommandThread* thread, W2RenderOriginObserver* observer)
{
    if (!thread)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_registry.find(thread);
    if (it == m_registry.end())
        return;
    it->second.erase(observer);
    // An emptied entry must go, or the thread would still count as a participant in the next
    // shift.
    if (it->second.empty())
        m_registry.erase(it);
}

size_t W2RenderOrigin::GetThreadCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_registry.size();
}

void W2RenderOrigin::UpdateFocus(const W2RenderCell& focus)
{
    if (RenderFrameClock::Get().IsLoadingSuspended())
        return;
    const W2RenderCell origin = GetOriginCell();
    // Each axis is tested alone: with origin x 10, focus x 13 stays and 14 shifts.
    if (std::abs(int32_t(focus.x) - int32_t(origin.x)) <= kShiftCells &&
        std::abs(int32_t(focus.y) - int32_t(origin.y)) <= kShiftCells)
        return;
    m_cell.store(focus.Word());
    Shift();
}

void W2RenderOrigin::Shift()
{
    using W2RenderOriginLocal::Participation;
    // Holding a refused part here keeps its destructor from withdrawing while m_lock is held.
    std::vector<std::shared_ptr<Participation>> unreachable;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_registry.empty())
            return;
        auto* sync = new W2RenderOriginThreadSyncObject(m_owner);
        sync->Prepare(m_registry);
        for (auto& entry : m_registry) {
            HolvarRenderCommandThread* thread = entry.first;
            auto part = std::make_shared<Participation>(sync, thread);
            if (!thread->CXThread::IsRunning() || !thread->Post([part] { part->Run(); }))
                unreachable.push_back(std::move(part));
        }
        // Drops the creator's reference; those added by Prepare keep sync alive for the parts.
        sync->Release();
    }
    // Moved here, after the lock: an observer may register or leave while it moves.
    for (auto& part : unreachable)
        part->WithdrawNow();
}
