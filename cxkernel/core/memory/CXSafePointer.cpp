#include "memory/CXSafePointer.h"

#include "sync/CXKernelLocks.h"

#include <atomic>

namespace {

struct KernelMutexHold
{
    KernelMutexHold() { CXKernelMutexLock(); }
    ~KernelMutexHold() { CXKernelMutexUnlock(); }
    KernelMutexHold(const KernelMutexHold&) = delete;
    KernelMutexHold& operator=(const KernelMutexHold&) = delete;
};

// The target's head, written under the kernel mutex but atomically, so that
// a dying target can see without the mutex that nothing watches it.
void StoreHead(CXSafePointerLink*& head, CXSafePointerLink* value)
{
    std::atomic_ref<CXSafePointerLink*>(head).store(value, std::memory_order_release);
}

} // namespace

void CXSafePointerLink::UnlinkLocked()
{
    if (!m_target)
        return;
    if (m_previous)
        m_previous->m_next = m_next;
    else
        StoreHead(m_target->m_watchers, m_next);
    if (m_next)
        m_next->m_previous = m_previous;
    m_previous = nullptr;
    m_next = nullptr;
    m_target = nullptr;
}

void CXSafePointerLink::LinkTo(CXSafePointerTarget* target)
{
    // Always under the lock: the target may be clearing this pointer on
    // another thread at this moment.
    KernelMutexHold hold;
    if (m_target == target)
        return;
    UnlinkLocked();
    if (!target)
        return;
    m_target = target;
    m_previous = nullptr;
    m_next = target->m_watchers;
    if (m_next)
        m_next->m_previous = this;
    StoreHead(target->m_watchers, this);
}

CXSafePointerTarget* CXSafePointerLink::TargetBase() const
{
    KernelMutexHold hold;
    return m_target;
}

void CXSafePointerTarget::ClearWatchedSafePointers()
{
    // A target seen unwatched takes no mutex. A pointer linked after that
    // look is one made to a dying target, which the mutex could not have
    // saved either.
    KernelMutexHold hold;
    while (m_watchers)
        m_watchers->UnlinkLocked();
}
