#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

// Recycles small heap blocks by size. Sizes are rounded up to a multiple of 8
// (at least 8); a returned block goes on its size's free list and is handed
// out again before any new allocation. Free lists are given back only when
// the pool is destroyed. Any thread may call; one lock serialises.
class CXBlockPool
{
public:
    struct SizeRecord
    {
        void* freeList = nullptr;
        int32_t inUse = 0;
        int32_t free = 0;
        int32_t peak = 0;
    };

    CXBlockPool() = default;
    // Frees the blocks on the free lists; blocks still in use are not touched.
    ~CXBlockPool();
    CXBlockPool(const CXBlockPool&) = delete;
    CXBlockPool& operator=(const CXBlockPool&) = delete;

    // Throws std::bad_alloc when no block can be had, as operator new does.
    void* Alloc(size_t size);
    // The size must be the one the block was allocated with; null is ignored.
    void Free(size_t size, void* block);

    // A copy of the record for that size (zero when the size was never used).
    SizeRecord Record(size_t size) const;

    // 0 when the rounding would overflow.
    static size_t RoundedSize(size_t size);

    // The process's pool. Never destroyed, so containers that are themselves
    // destroyed during exit can still give their blocks back.
    static CXBlockPool& Global();

private:
    mutable std::mutex m_lock;
    std::map<uint64_t, SizeRecord> m_sizes;
};
