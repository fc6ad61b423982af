#include "datanode/DNMemoryValue.h"

#include "datanode/DNChildMessage.h"
#include "datanode/DNMemoryDataValue.h"
#include "datanode/DNMemoryIterator.h"
#include "datanode/DNNodeArena.h"
#include "datanode/DNObjectPool.h"
#include "datanode/DNTranslator.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace {

// Past this many entries the array grows by kLargeStep.
constexpr uint64_t kSmallCount = 32;
constexpr uint64_t kLargeStep = 256;

// Arrays of up to 36 entries (capacities 4, 8, ... 36) come from pools, one
// free list per capacity, filled a slab at a time. A tree read from a file
// makes and drops hundreds of thousands of them; handed to the general heap
// they would fill its fast bins, which it then coalesces at every large
// request. Like the iterator pools' pages, slabs are kept for reuse.
constexpr uint64_t kPooledCapacities = 36;
constexpr uint64_t kArraysPerSlab = 64;

class EntryArrayPools
{
public:
    void* New(uint64_t capacity, uint64_t bytes)
    {
        Pool& pool = m_pools[capacity / 4 - 1];
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            if (void* array = pool.free) {
                std::memcpy(&pool.free, array, sizeof(void*));
                return array;
            }
        }
        char* slab = static_cast<char*>(::operator new(bytes* kArraysPerSlab));
        std::lock_guard<std::mutex> hold(pool.lock);
        for (uint64_t k = 1; k < kArraysPerSlab; ++k) {
            char* array = slab + k * bytes;
            std::memcpy(array, &pool.free, sizeof(void*));
            pool.free = array;
        }
        return slab;
    }

    void Delete(void* array, uint64_t capacity)
    {
        Pool& pool = m_pools[capacity / 4 - 1];
        std::lock_guard<std::mutex> hold(pool.lock);
        std::memcpy(array, &pool.free, sizeof(void*));
        pool.free = array;
    }

private:
    struct Pool
    {
        std::mutex lock;
        void* free = nullptr;
    };
    Pool m_pools[kPooledCapacities / 4];
};

EntryArrayPools& Pools()
{
    // Never destroyed: folders may be freed by static destructors.
    static EntryArrayPools* pools = new EntryArrayPools;
    return *pools;
}

bool Pooled(uint64_t capacity)
{
    return capacity <= kPooledCapacities && capacity % 4 == 0;
}

void* NewEntries(uint64_t capacity, uint64_t bytes)
{
    return Pooled(capacity) ? Pools().New(capacity, bytes) : ::operator new(bytes);
}

void DeleteEntries(void* entries, uint64_t capacity)
{
    if (!entries)
        return;
    if (Pooled(capacity))
        Pools().Delete(entries, capacity);
    else
        ::operator delete(entries);
}

DNObjectPool& FolderPool()
{
    // Never destroyed: folders may be freed by static destructors.
    static DNObjectPool* pool = new DNObjectPool(sizeof(DNMemoryValue), 128);
    return *pool;
}

} // namespace

void* DNMemoryValue::operator new(size_t size)
{
    return size == sizeof(DNMemoryValue) ? FolderPool().Allocate() : ::operator new(size);
}

void DNMemoryValue::operator delete(void* object, size_t size)
{
    if (size == sizeof(DNMemoryValue))
        FolderPool().Free(object);
    else
        ::operator delete(object);
}

DNMemoryValue::DNMemoryValue() = default;

// The array's slots below the count hold constructed entries; the rest is
// raw storage, so growing moves handles without taking the assignment lock.
DNMemoryValue::~DNMemoryValue()
{
    // The nodes of the next entry are fetched while this one's are freed: a
    // large tree's nodes are out of cache by the time it is freed.
    for (uint64_t i = 0; i < m_count; ++i) {
        if (i + 1 < m_count) {
            DNValue* value = m_entries[i + 1].value.Get();
            __builtin_prefetch(m_entries[i + 1].key.Get(), 1);
            __builtin_prefetch(value, 1);
            // The line after a value node: a read tree's text, or the rest of a folder.
            if (value)
                __builtin_prefetch(reinterpret_cast<const char*>(value) + 64, 1);
        }
        m_entries[i].~Entry();
    }
    FreeEntryArray();
}

void DNMemoryValue::FreeEntryArray()
{
    if (m_entriesInArena)
        DNNodeArena::Release(m_entries, m_capacity * sizeof(Entry));
    else
        DeleteEntries(m_entries, m_capacity);
    m_entriesInArena = false;
}

uint64_t DNMemoryValue::NextCapacity(uint64_t count, uint64_t capacity, uint64_t step)
{
    // Past the small sizes the array at least doubles, so that a folder of
    // millions of entries (a large settings file) is not copied thousands of
    // times while it is read.
    const uint64_t stepped = (count / step + 1) * step;
    return count > kSmallCount ? std::max(stepped, capacity * 2) : stepped;
}

uint64_t DNMemoryValue::CapacityAfter(uint64_t n)
{
    // Up to the small count the steps of 4 are all there is.
    if (n <= kSmallCount)
        return (n + 3) / 4 * 4;
    uint64_t capacity = 0;
    uint64_t step = 4;
    for (uint64_t count = 0; count < n;) {
        capacity = NextCapacity(count, capacity, step);
        count = capacity < n ? capacity : n;
        if (count > kSmallCount)
            step = kLargeStep;
    }
    return capacity;
}

void DNMemoryValue::Grow()
{
    const uint64_t capacity = NextCapacity(m_count, m_capacity, m_growthStep);
    Entry* entries = static_cast<Entry*>(NewEntries(capacity, capacity * sizeof(Entry)));
    for (uint64_t i = 0; i < m_count; ++i) {
        new (&entries[i]) Entry{std::move(m_entries[i])};
        m_entries[i].~Entry();
    }
    FreeEntryArray();
    m_entries = entries;
    m_capacity = capacity;
}

DNMemoryValue::Entry* DNMemoryValue::AllocateEntries(uint64_t capacity)
{
    return static_cast<Entry*>(NewEntries(capacity, capacity * sizeof(Entry)));
}

void DNMemoryValue::AdoptEntries(Entry* entries, uint64_t n, uint64_t capacity, bool inArena)
{
    m_entries = entries;
    m_count = n;
    m_capacity = capacity;
    m_entriesInArena = inArena;
    if (n > kSmallCount)
        m_growthStep = kLargeStep;
}

void DNMemoryValue::AppendEntry(DNValueHandle key, DNValueHandle value)
{
    if (!IsUnobserved()) {
        DNIteratorHandle it = Append();
        it->SetKey(std::move(key));
        it->SetValue(std::move(value));
        return;
    }
    if (m_count == m_capacity)
        Grow();
    new (&m_entries[m_count]) Entry{std::move(key), std::move(value)};
    ++m_count;
    if (m_count > kSmallCount)
        m_growthStep = kLargeStep;
}

DNIteratorHandle DNMemoryValue::Find(const DNData& key)
{
    for (uint64_t i = 0; i < m_count; ++i) {
        DNValue* keyNode = m_entries[i].key.Get();
        if (!keyNode)
            continue;
        const DNData k = keyNode->GetData();
        bool match;
        if (k.Kind() == key.Kind()) {
            match = k.Equals(key);
        } else {
            // The search datum takes the key's kind: int 5 finds "5", not "05".
            DNData converted;
            match = DNTranslate(key, k.Kind(), converted) == CXResultOK && converted.Equals(k);
        }
        if (match)
            return DNIteratorHandle::Adopt(new DNMemoryIterator(this, int32_t(i)));
    }
    return DNIterator::EndIterator();
}

DNIteratorHandle DNMemoryValue::Append()
{
    if (m_count == m_capacity)
        Grow();
    new (&m_entries[m_count]) Entry{};
    ++m_count;
    if (m_count > kSmallCount)
        m_growthStep = kLargeStep;
    DNIteratorHandle it = DNIteratorHandle::Adopt(new DNMemoryIterator(this, int32_t(m_count - 1)));
    DNChildMessage::Broadcast(DNChildMessage::AddChildName(), this, it.Get());
    return it;
}

DNIteratorHandle DNMemoryValue::Remove(DNIteratorHandle iterator)
{
    if (!iterator || iterator->IsEnd())
        return DNIterator::EndIterator();
    auto* it = dynamic_cast<DNMemoryIterator*>(iterator.Get());
    if (!it || it->Folder() != this || it->Index() < 0 || uint64_t(it->Index()) >= m_count)
        return DNIterator::EndIterator();
    DNChildMessage::Broadcast(DNChildMessage::RemoveChildName(), this, it);
    const uint64_t index = uint64_t(it->Index());
    // A listener may have removed entries meanwhile.
    if (index >= m_count)
        return DNIterator::EndIterator();
    for (uint64_t i = index + 1; i < m_count; ++i)
        m_entries[i - 1] = std::move(m_entries[i]);
    m_entries[m_count - 1].~Entry();
    --m_count;
    if (index < m_count)
        return DNIteratorHandle::Adopt(new DNMemoryIterator(this, int32_t(index)));
    return DNIterator::EndIterator();
}

DNIteratorHandle DNMemoryValue::Begin()
{
    if (m_count == 0)
        return DNIterator::EndIterator();
    return DNIteratorHandle::Adopt(new DNMemoryIterator(this, 0));
}

uint32_t DNMemoryValue::Count()
{
    return uint32_t(m_count);
}

DNIteratorHandle DNMemoryValue::At(uint32_t index)
{
    if (index >= m_count)
        return DNIterator::EndIterator();
    return DNIteratorHandle::Adopt(new DNMemoryIterator(this, int32_t(index)));
}

int32_t DNMemoryValue::GetKind()
{
    return DNKindFolder;
}

DNValueHandle DNMemoryValue::CreateData(const DNData& datum)
{
    return DNValueHandle::Adopt(new DNMemoryDataValue(datum));
}

DNValueHandle DNMemoryValue::CreateFolder()
{
    return DNValueHandle::Adopt(new DNMemoryValue());
}

CXString DNMemoryValue::DebugText() const
{
    return CXString::Format("DNMemoryValue{%p}", static_cast<const void*>(this));
}

DNValueHandle DNMemoryValue::KeyAt(uint64_t index) const
{
    return index < m_count ? m_entries[index].key : DNValueHandle();
}

DNValueHandle DNMemoryValue::ValueAt(uint64_t index) const
{
    return index < m_count ? m_entries[index].value : DNValueHandle();
}

void DNMemoryValue::StoreKey(uint64_t index, DNValueHandle key)
{
    if (index < m_count)
        m_entries[index].key = std::move(key);
}

void DNMemoryValue::StoreValue(uint64_t index, DNValueHandle value)
{
    if (index < m_count)
        m_entries[index].value = std::move(value);
}
