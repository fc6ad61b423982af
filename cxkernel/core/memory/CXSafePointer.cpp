#include "memory/CXSafePointer.h"

#include "sync/CXKernelLocks.h"

namespace {

struct KernelMutexHold
{
    KernelMutexHold() { CXKernelMutexLock(); }
    ~KernelMutexHold() { CXKernelMutexUnlock(); }
    KernelMutexHold(const KernelMutexHold&) = delete;
    KernelMutexHold& operator=(const KernelMutexHold&) = delete;
};

} // namespace

void CXSafePointerLink::UnlinkLocked()
{
    if (!m_target)
        return;
    m_previous->m_next = m_next;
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
    CXSafePointerLink& sentinel = target->m_watchers;
    m_target = target;
    m_previous = &sentinel;
    m_next = sentinel.m_next;
    sentinel.m_next->m_previous = this;
    sentinel.m_next = this;
}

CXSafePointerTarget* CXSafePointerLink::TargetBase() const
{
    KernelMutexHold hold;
    return m_target;
}

CXSafePointerTarget::CXSafePointerTarget()
{
    m_watchers.m_previous = &m_watchers;
    m_watchers.m_next = &m_watchers;
}

CXSafePointerTarget::~CXSafePointerTarget()
{
    ClearSafePointers();
}

void CXSafePointerTarget::ClearSafePointers()
{
    KernelMutexHold hold;
    while (m_watchers.m_next != &m_watchers)
        m_watchers.m_next->UnlinkLocked();
}
