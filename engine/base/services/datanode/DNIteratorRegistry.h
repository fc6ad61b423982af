#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

class DNIterator;
class DNObjectPool;

// The set of iterators registered with one container: four inline slots, then
// an ordered map by address. Guarded by the container's address lock; records
// come from their own pool.
class DNIteratorRegistry
{
public:
    static constexpr uint64_t kInlineSlots = 4;

    DNIteratorRegistry() = default;
    DNIteratorRegistry(const DNIteratorRegistry&) = delete;
    DNIteratorRegistry& operator=(const DNIteratorRegistry&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* object);
    static DNObjectPool& Pool();

    // False when already present (respectively not present).
    bool Add(DNIterator* iterator);
    bool Remove(DNIterator* iterator);
    bool IsEmpty() const { return m_inlineCount == 0 && m_overflow.empty(); }
    uint64_t Size() const { return m_inlineCount + m_overflow.size(); }
    uint64_t InlineCount() const { return m_inlineCount; }
    // Inline slots first, then the map in address order; null past the end.
    DNIterator* At(uint64_t index) const;

private:
    struct Slot
    {
        DNIterator* iterator;
        uint8_t flag; // unread
    };

    uint64_t m_inlineCount = 0;
    Slot m_inline[kInlineSlots] = {};
    std::map<DNIterator*, uint8_t> m_overflow;
};
