#include "memory/KeyedObject.h"

#include <cstdlib>
#include <cstring>

KeyedObject::~KeyedObject()
{
    // Owners may remove their entries while being told; walk a private copy
    // of the array so that nothing moves under the loop.
    Entry* entries = m_entries;
    const uint64_t count = m_count;
    m_entries = nullptr;
    m_count = 0;
    m_capacity = 0;
    for (uint64_t i = 0; i < count; ++i)
        entries[i].owner->KeyedObjectDying(this);
    std::free(entries);
    // Entries added during the calls are dropped, their owners not told again.
    std::free(m_entries);
    m_entries = nullptr;
    m_count = 0;
}

bool KeyedObject::SetEntry(KeyedObjectOwner* owner, uint64_t value)
{
    if (!owner)
        return false;
    for (uint64_t i = 0; i < m_count; ++i) {
        if (m_entries[i].owner == owner) {
            m_entries[i].value = value;
            return true;
        }
    }
    if (m_count == m_capacity) {
        const uint64_t capacity = m_capacity ? m_capacity * 2 : 4;
        void* grown = std::realloc(m_entries, capacity * sizeof(Entry));
        if (!grown)
            return false;
        m_entries = static_cast<Entry*>(grown);
        m_capacity = capacity;
    }
    m_entries[m_count++] = Entry{owner, value};
    return true;
}

bool KeyedObject::FindEntry(const KeyedObjectOwner* owner, uint64_t* value) const
{
    for (uint64_t i = 0; i < m_count; ++i) {
        if (m_entries[i].owner == owner) {
            if (value)
                *value = m_entries[i].value;
            return true;
        }
    }
    return false;
}

bool KeyedObject::RemoveEntry(const KeyedObjectOwner* owner)
{
    for (uint64_t i = 0; i < m_count; ++i) {
        if (m_entries[i].owner == owner) {
            std::memmove(&m_entries[i], &m_entries[i + 1], (m_count - i - 1) * sizeof(Entry));
            m_count -= 1;
            return true;
        }
    }
    return false;
}
