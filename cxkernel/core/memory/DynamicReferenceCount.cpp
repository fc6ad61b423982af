/*
 * Counts references without a lock. The counting methods load the count, then repeat a
 * compare-exchange until it succeeds or the count is seen as 0. They treat 0 as final, so an
 * object that is being deleted, or was marked as uncounted, cannot be brought back by a late add.
 */
#include "memory/DynamicReferenceCount.h"

#include <atomic>

// The count is changed by atomic operations on the field itself rather than
// under its address's stripe: the same order of changes, without a lock.
namespace {

std::atomic_ref<uint32_t> Count(uint32_t& count)
{
    return std::atomic_ref<uint32_t>(count);
}

} // namespace

void DynamicReferenceCount::AddRef()
{
    auto count = Count(m_count);
    uint32_t seen = count.load(std::memory_order_relaxed);
    while (seen != 0 && !count.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed)) {
    }
}

bool DynamicReferenceCount::TryAddRef()
{
    auto count = Count(m_count);
    uint32_t seen = count.load(std::memory_order_relaxed);
    while (seen != 0) {
        // A failed exchange reloads seen, so a drop to 0 in the meantime ends the loop with false.
        if (count.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void DynamicReferenceCount::Release()
{
    auto count = Count(m_count);
    uint32_t seen = count.load(std::memory_order_relaxed);
    for (;;) {
        if (seen == 0)
            return;
        if (count.compare_exchange_weak(seen, seen - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    // The value before the exchange decides, not a fresh load: going from 2 to 1 leaves seen at 2,
    // and only the thread that took 1 to 0 calls Delete.
    if (seen == 1)
        Delete();
}

uint32_t DynamicReferenceCount::ReferenceCount() const
{
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m_count)).load(std::memory_order_acquire);
}

void DynamicReferenceCount::Delete()
{
    delete this;
}

void DynamicReferenceCount::SetUncounted()
{
    Count(m_count).store(0, std::memory_order_release);
}
