#pragma once

#include <cstdint>
#include <map>

namespace Zel {

// How many times each owner (as a rule a thread; an owner id for the kernel's
// shared locks) holds something. The first four owners live in inline slots in
// order of arrival; later ones go to an ordered map. No lock of its own: the
// owner of the table serialises access.
class ThreadCountTable
{
public:
    using Key = uint64_t;
    static constexpr uint32_t kInlineSlots = 4;

    // The owner's count, created with 0 when it has none; change it in place.
    int32_t& Get(Key owner);
    // The owner's count in the map, created there with 0 when it has none:
    // for an owner that arrived after the inline slots were full, restored
    // to its place by a holder that kept the table elsewhere for a while.
    int32_t& GetInMap(Key owner);
    // Forgets the owner. An inline slot is refilled with the last inline slot
    // in use.
    void Remove(Key owner);

    bool Contains(Key owner) const;
    // Inline slots in use first, then the map in ascending key order.
    uint64_t Size() const { return m_inlineUsed + m_map.size(); }
    // The owner at position i (see Size); 0 past the end.
    Key OwnerAt(uint64_t i) const;
    // The owner at position 0, or 0 for an empty table.
    Key First() const { return OwnerAt(0); }
    uint32_t InlineUsed() const { return m_inlineUsed; }
    uint64_t MapSize() const { return m_map.size(); }

private:
    struct Slot
    {
        Key owner = 0;
        int32_t count = 0;
    };

    uint32_t m_inlineUsed = 0;
    Slot m_inline[kInlineSlots];
    std::map<Key, int32_t> m_map;
};

} // namespace Zel
