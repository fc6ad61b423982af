/*
 * Hands out process-wide locks that live on the heap until the process ends. The stripes and the
 * assignment lock are reached through Locks(), which builds the whole set on first use, while the
 * kernel mutex is created separately.
 */
#include "sync/CXKernelLocks.h"

#include <atomic>
#include <mutex>
#include <new>

namespace {

struct KernelStringLocks
{
    CXCriticalSection stripes[kCXSharedBufferLockCount];
    CXCriticalSection assign;
};

// Created once and never destroyed: strings are still released during static
// destruction.
std::atomic<KernelStringLocks*> g_locks{nullptr};
std::once_flag g_locksOnce;

KernelStringLocks& Locks()
{
    // Pairs with the release store, so a thread that sees the pointer also sees the finished
    // locks.
    KernelStringLocks* locks = g_locks.load(std::memory_order_acquire);
    if (!locks) {
        CXSharedBufferInitLocks();
        locks = g_locks.load(std::memory_order_acquire);
    }
    return *locks;
}

std::recursive_mutex& KernelMutex()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

// The kernel mutex exists from static initialisation on.
[[maybe_unused]] std::recursive_mutex& g_kernelMutexAtStart = KernelMutex();

} // namespace

void CXSharedBufferInitLocks()
{
    std::call_once(g_locksOnce, [] {
        auto* locks = new KernelStringLocks;
        for (CXCriticalSection& stripe : locks->stripes)
            stripe.Init();
        locks->assign.Init();
        g_locks.store(locks, std::memory_order_release);
    });
}

CXCriticalSection* CXSharedBufferLocks()
{
    return Locks().stripes;
}

CXCriticalSection& CXSharedBufferLock(const void* address)
{
    // Unrelated addresses can share a stripe: 0x1008 and 0x1080 both give index 0. Leaving
    // therefore needs the same address as entering.
    return Locks().stripes[CXSharedBufferStripeIndex(address)];
}

void CXAddressLock(const void* address)
{
    CXSharedBufferLock(address).Enter();
}

void CXAddressUnlock(const void* address)
{
    CXSharedBufferLock(address).Leave();
}

CXCriticalSection& CXStringAssignLock()
{
    return Locks().assign;
}

void CXKernelMutexLock()
{
    KernelMutex().lock();
}

void CXKernelMutexUnlock()
{
    KernelMutex().unlock();
}
