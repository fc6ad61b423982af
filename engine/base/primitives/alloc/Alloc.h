#pragma once

#include <cstdint>

// Small-block allocator for the engine's strings. Requests up to 2,024 bytes
// are served from per-size free lists (classes of 16-byte steps) that keep a
// bounded number of freed blocks for reuse; larger requests go to the heap.
// Every block carries an 8-byte header, so Delete needs no size.
class Alloc
{
public:
    static constexpr uint32_t ClassCount = 128; // classes 0..127 are pooled
    static constexpr uint32_t HeaderBytes = 8;

    // n usable bytes, aligned to 8. Throws std::bad_alloc when the heap is exhausted.
    static void* New(uint32_t n);
    // Takes back a block from New; null is ignored.
    static void Delete(void* p);
    // Sets the free-list caps; run by a static initialiser, safe to call again.
    static void Init();

    // Block size for a request of n bytes: 8-byte header plus n raised to 16.
    static constexpr uint64_t BlockSize(uint32_t n) { return n == 0 ? 16u : ((uint64_t(n) + 23u) & ~uint64_t(15)); }
    // Size class (block size / 16) of a request of n bytes.
    static constexpr uint64_t ClassFor(uint32_t n) { return BlockSize(n) / 16u; }

    // Class recorded in the header of a block handed out by New.
    static uint32_t BlockClass(const void* p);
    // Blocks waiting on the free list of class k, and the list's cap (0 for k >= 128).
    static uint32_t FreeCount(uint32_t k);
    static uint32_t FreeCap(uint32_t k);
};
