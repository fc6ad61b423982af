/*
 * Keeps one record per rounded block size, with a free list threaded through the returned blocks
 * themselves. Alloc counts the block, then pops the list or, with the lock released, goes to the
 * heap. Free pushes the block back under the size it is given, so the last block returned is the
 * first reused.
 */
#include "memory/CXBlockPool.h"

#include <cstring>
#include <new>

namespace {

void* NextOf(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

// Overwrites the block's first bytes; the minimum size of 8 leaves room for a 64-bit pointer.
void SetNext(void* block, void* next)
{
    std::memcpy(block, &next, sizeof next);
}

} // namespace

CXBlockPool::~CXBlockPool()
{
    for (auto& entry : m_sizes) {
        void* block = entry.second.freeList;
        while (block) {
            void* next = NextOf(block);
            delete[] static_cast<char*>(block);
            block = next;
        }
    }
}

size_t CXBlockPool::RoundedSize(size_t size)
{
    if (size == 0)
        return 8;
    // Adding 7 would wrap here. Below this limit, 13 becomes 20 and is masked down to 16.
    if (size > SIZE_MAX - 7)
        return 0;
    return (size + 7) & ~static_cast<size_t>(7);
}

void* CXBlockPool::Alloc(size_t size)
{
    const size_t rounded = RoundedSize(size);
    if (rounded == 0)
        throw std::bad_alloc();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Creates a zeroed record the first time a size is seen.
        SizeRecord& record = m_sizes[rounded];
        record.inUse += 1;
        if (record.inUse > record.peak)
            record.peak = record.inUse;
        if (void* block = record.freeList) {
            record.freeList = NextOf(block);
            record.free -= 1;
            return block;
        }
    }
    // The guard's scope has ended, so a slow heap call does not hold up other threads and the
    // handler can take the lock again without deadlock.
    try {
        return new char[rounded];
    } catch (...) {
        // The block never went out: take the count back.
        std::lock_guard<std::mutex> guard(m_lock);
        m_sizes[rounded].inUse -= 1;
        throw;
    }
}

void CXBlockPool::Free(size_t size, void* block)
{
    const size_t rounded = RoundedSize(size);
    if (!block || rounded == 0)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    SizeRecord& record = m_sizes[rounded];
    SetNext(block, record.freeList);
    record.freeList = block;
    record.inUse -= 1;
    record.free += 1;
}

CXBlockPool::SizeRecord CXBlockPool::Record(size_t size) const
{
    const size_t rounded = RoundedSize(size);
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_sizes.find(rounded);
    return found == m_sizes.end() ? SizeRecord{} : found->second;
}

CXBlockPool& CXBlockPool::Global()
{
    static CXBlockPool* pool = new CXBlockPool;
    return *pool;
}
