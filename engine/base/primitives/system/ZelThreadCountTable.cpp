/*
 * Keeps a count per owner in a small inline array scanned in order, with a map for owners not held
 * there; lookups try the array first and then the map.
 */
#include "system/ZelThreadCountTable.h"

namespace Zel {

int32_t& ThreadCountTable::Get(Key owner)
{
    for (uint32_t i = 0; i < m_inlineUsed; ++i)
        if (m_inline[i].owner == owner)
            return m_inline[i].count;
    // An owner in the map stays there after an inline slot frees, so the map is checked before a
    // slot is taken; otherwise one owner could have two counts.
    auto found = m_map.find(owner);
    if (found != m_map.end())
        return found->second;
    if (m_inlineUsed < kInlineSlots) {
        Slot& slot = m_inline[m_inlineUsed++];
        slot.owner = owner;
        slot.count = 0;
        return slot.count;
    }
    return m_map.emplace(owner, 0).first->second;
}

int32_t& ThreadCountTable::GetInMap(Key owner)
{
    for (uint32_t i = 0; i < m_inlineUsed; ++i)
        if (m_inline[i].owner == owner)
            return m_inline[i].count;
    return m_map.emplace(owner, 0).first->second;
}

void ThreadCountTable::Remove(Key owner)
{
    for (uint32_t i = 0; i < m_inlineUsed; ++i) {
        if (m_inline[i].owner != owner)
            continue;
        const uint32_t last = m_inlineUsed - 1;
        // The last slot fills the gap, so inline references and OwnerAt positions taken before a
        // removal may now mean another owner.
        if (i != last)
            m_inline[i] = m_inline[last];
        m_inline[last] = Slot{};
        --m_inlineUsed;
        return;
    }
    m_map.erase(owner);
}

bool ThreadCountTable::Contains(Key owner) const
{
    for (uint32_t i = 0; i < m_inlineUsed; ++i)
        if (m_inline[i].owner == owner)
            return true;
    return m_map.count(owner) != 0;
}

ThreadCountTable::Key ThreadCountTable::OwnerAt(uint64_t i) const
{
    if (i < m_inlineUsed)
        return m_inline[i].owner;
    i -= m_inlineUsed;
    if (i >= m_map.size())
        return 0;
    auto it = m_map.begin();
    for (; i > 0; --i)
        ++it;
    return it->first;
}

} // namespace Zel
