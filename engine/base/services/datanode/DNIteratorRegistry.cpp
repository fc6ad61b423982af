/*
 * Keeps the set of iterators on one container, without map allocations while the set is small.
 * Adding searches both stores before it takes a free inline slot or falls back to the map.
 * Removing closes an inline gap with the last inline slot, so the positions At reports can shift
 * afterwards.
 */
#include "datanode/DNIteratorRegistry.h"

#include "datanode/DNObjectPool.h"

#include <iterator>

DNObjectPool& DNIteratorRegistry::Pool()
{
    // Never destroyed: registries may go back during static destruction.
    static DNObjectPool* pool = new DNObjectPool(sizeof(DNIteratorRegistry), 64);
    return *pool;
}

void* DNIteratorRegistry::operator new(size_t)
{
    return Pool().Allocate();
}

void DNIteratorRegistry::operator delete(void* object)
{
    Pool().Free(object);
}

bool DNIteratorRegistry::Add(DNIterator* iterator)
{
    for (uint64_t i = 0; i < m_inlineCount; ++i)
        if (m_inline[i].iterator == iterator)
            return false;
    // The map can be in use while a slot is free: with five iterators, removing an inline one
    // leaves the fifth in the map, where only this check finds it.
    if (m_overflow.count(iterator))
        return false;
    if (m_inlineCount < kInlineSlots) {
        m_inline[m_inlineCount++] = Slot{iterator, 0};
        return true;
    }
    m_overflow.emplace(iterator, 0);
    return true;
}

bool DNIteratorRegistry::Remove(DNIterator* iterator)
{
    for (uint64_t i = 0; i < m_inlineCount; ++i) {
        if (m_inline[i].iterator == iterator) {
            m_inline[i] = m_inline[m_inlineCount - 1];
            m_inline[--m_inlineCount] = Slot{nullptr, 0};
            return true;
        }
    }
    return m_overflow.erase(iterator) != 0;
}

DNIterator* DNIteratorRegistry::At(uint64_t index) const
{
    if (index < m_inlineCount)
        return m_inline[index].iterator;
    // With four slots filled, index 5 becomes 1, the map's second entry.
    index -= m_inlineCount;
    if (index >= m_overflow.size())
        return nullptr;
    auto it = m_overflow.begin();
    std::advance(it, ptrdiff_t(index));
    return it->first;
}
