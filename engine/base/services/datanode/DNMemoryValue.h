#pragma once

#include "datanode/DNValue.h"

#include <cstddef>
#include <cstdint>

// The in-memory folder: entries {key, value} in the order they were
// appended; removal closes the gap. The entry array grows 4 entries at a time
// up to 36 entries and 256 at a time beyond. Find compares keys after
// converting the search datum to each key's kind, so the text "5" finds an
// int key 5.
class DNMemoryValue : public DNValue
{
public:
    DNMemoryValue();
    ~DNMemoryValue() override;

    DNIteratorHandle Find(const DNData& key) override;
    DNIteratorHandle Append() override;
    DNIteratorHandle Remove(DNIteratorHandle iterator) override;
    DNIteratorHandle Begin() override;
    uint32_t Count() override;
    DNIteratorHandle At(uint32_t index) override;
    int32_t GetKind() override;
    DNValueHandle CreateData(const DNData& datum) override;
    DNValueHandle CreateFolder() override;
    CXString DebugText() const override;

    // Appends {key, value} (either may be null). Builders of new trees use it:
    // while nobody listens to the folder and no iterator stands in it, the
    // entry goes in without the iterator and messages of Append, SetKey and
    // SetValue, which nobody could hear.
    void AppendEntry(DNValueHandle key, DNValueHandle value);
    // Nobody listens and no iterator stands in the folder.
    bool IsUnobserved() const { return !HasListeners() && !HasIterators(); }

    // The entry's nodes without a reference of their own, null when unset:
    // valid while the entry is unchanged. For walks over a tree nobody changes.
    DNValue* KeyNodeAt(uint64_t index) const { return index < m_count ? m_entries[index].key.Get() : nullptr; }
    DNValue* ValueNodeAt(uint64_t index) const { return index < m_count ? m_entries[index].value.Get() : nullptr; }

    // The entry at an index below the count; for the folder's iterators.
    DNValueHandle KeyAt(uint64_t index) const;
    DNValueHandle ValueAt(uint64_t index) const;
    void StoreKey(uint64_t index, DNValueHandle key);
    void StoreValue(uint64_t index, DNValueHandle value);

    // Trees hold many folders: they come from a pool, not the heap.
    static void* operator new(size_t size);
    static void operator delete(void* object, size_t size);

    uint64_t EntryCount() const { return m_count; }
    uint64_t Capacity() const { return m_capacity; }
    // The capacity n appends to an empty folder give its array.
    static uint64_t CapacityAfter(uint64_t n);

    struct Entry
    {
        DNValueHandle key;
        DNValueHandle value;
    };

private:
    friend class DNNodeArena;

    // The capacity of the array that replaces a full one.
    static uint64_t NextCapacity(uint64_t count, uint64_t capacity, uint64_t step);
    void Grow();
    // Gives the entry array (its entries already destroyed) back where it came from.
    void FreeEntryArray();
    // Takes n constructed entries in an array of that capacity (made by
    // CapacityAfter(n)), from a node arena or the folders' allocator.
    void AdoptEntries(Entry* entries, uint64_t n, uint64_t capacity, bool inArena);
    // Raw room for an array of that capacity from the folders' allocator.
    static Entry* AllocateEntries(uint64_t capacity);

    Entry* m_entries = nullptr;
    uint64_t m_count = 0;
    uint64_t m_capacity = 0;
    uint32_t m_growthStep = 4;
    // The array lies in a node arena's block rather than the pools.
    bool m_entriesInArena = false;
};
