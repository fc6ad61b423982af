#pragma once

#include "sync/ZelSpinLock.h"

#include <cstddef>
#include <cstdint>

// Fixed-size slots carved from pages that are never returned; a freed slot
// goes to the head of the free list. Each slot is a link word followed by the
// object. The data-node classes take their short-lived objects (iterators,
// iterator registries) from such pools rather than from the general heap.
class DNObjectPool
{
public:
    DNObjectPool(size_t objectSize, uint32_t slotsPerPage);
    DNObjectPool(const DNObjectPool&) = delete;
    DNObjectPool& operator=(const DNObjectPool&) = delete;

    void* Allocate();
    void Free(void* object);

    uint64_t FreeCount();
    uint64_t PageCount();

private:
    struct Slot
    {
        Slot* next;
    };
    static constexpr size_t kLinkSize = alignof(std::max_align_t);

    Slot* SlotOf(void* object) const;

    // Held for a list push or pop: a spin lock, not a recursive mutex.
    Zel::SpinLock m_lock;
    size_t m_slotSize;
    uint32_t m_slotsPerPage;
    Slot* m_free = nullptr;
    uint64_t m_freeCount = 0;
    uint64_t m_pages = 0;
};
