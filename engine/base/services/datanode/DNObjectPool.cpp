#include "datanode/DNObjectPool.h"

#include "alloc/Checkers.h"

#include <new>


namespace {

class Hold
{
public:
    explicit Hold(Zel::SpinLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~Hold() { m_lock.Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Zel::SpinLock& m_lock;
};

} // namespace

DNObjectPool::DNObjectPool(size_t objectSize, uint32_t slotsPerPage)
    : m_slotSize(kLinkSize + (objectSize + kLinkSize - 1) / kLinkSize * kLinkSize),
      m_slotsPerPage(slotsPerPage < 1 ? 1 : slotsPerPage)
{
}

DNObjectPool::Slot* DNObjectPool::SlotOf(void* object) const
{
    return reinterpret_cast<Slot*>(static_cast<char*>(object) - kLinkSize);
}

void* DNObjectPool::Allocate()
{
    Hold guard(m_lock);
    Slot* slot = m_free;
    if (slot) {
        m_free = slot->next;
        --m_freeCount;
        // The free list of a large tree just freed runs all over memory: the
        // next slot is fetched while the caller fills this one.
        if (m_free)
            __builtin_prefetch(m_free, 1);
    } else {
        // All but the last slot of a new page go onto the free list.
        char* page = static_cast<char*>(::operator new(m_slotSize* m_slotsPerPage));
        ++m_pages;
        for (uint32_t i = 0; i + 1 < m_slotsPerPage; ++i) {
            Slot* s = reinterpret_cast<Slot*>(page + i * m_slotSize);
            s->next = m_free;
            m_free = s;
            ++m_freeCount;
            VOSK_POISON(page + i * m_slotSize + kLinkSize, m_slotSize - kLinkSize);
        }
        slot = reinterpret_cast<Slot*>(page + (m_slotsPerPage - 1) * m_slotSize);
    }
    slot->next = nullptr;
    char* object = reinterpret_cast<char*>(slot) + kLinkSize;
    VOSK_UNPOISON(object, m_slotSize - kLinkSize);
    return object;
}

void DNObjectPool::Free(void* object)
{
    if (!object)
        return;
    Hold guard(m_lock);
    Slot* slot = SlotOf(object);
    // A freed object is poisoned, so a use after free is caught under the
    // address checker even though the memory stays in the pool.
    VOSK_POISON(object, m_slotSize - kLinkSize);
    slot->next = m_free;
    m_free = slot;
    ++m_freeCount;
}

uint64_t DNObjectPool::FreeCount()
{
    Hold guard(m_lock);
    return m_freeCount;
}

uint64_t DNObjectPool::PageCount()
{
    Hold guard(m_lock);
    return m_pages;
}
