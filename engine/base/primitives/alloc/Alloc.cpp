/*
 * Serves small requests from per-size free lists and the rest from malloc. New and Delete meet in
 * the header at the front of each block: New records the size class there, and Delete reads it to
 * pick the list or the heap. The header is written once, when malloc supplies the block, and stays
 * intact while the block waits on a list, because the link is stored behind it. Each list is
 * guarded by one of 16 mutexes, picked by class modulo 16.
 */
#include "alloc/Alloc.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

struct FreeList
{
    void* head;
    uint32_t count;
    uint32_t cap;
};

// Constant-initialised: usable by static initialisers that run before Init.
// Caps of 0 until Init, so blocks freed that early go back to the heap.
FreeList g_lists[Alloc::ClassCount];

// The alignment keeps neighbouring locks off one 64-byte cache line, so threads working on
// different classes disturb each other less.
struct alignas(64) ClassLock
{
    std::mutex mutex;
};
ClassLock g_locks[16];

std::atomic<bool> g_initialised{false};

// The header keeps the class in 23 bits; blocks too large for that are marked
// with the largest class, which still reads as "heap".
constexpr uint64_t MaxHeaderClass = 0x7FFFFFu;

// The class sits above nine low bits derived from it. Class 2 gives 1024 + (2 ^ 0x155 = 343) =
// 1367, and 1367 >> 9 gives 2 again.
uint32_t MakeHeader(uint64_t k)
{
    const uint32_t cls = static_cast<uint32_t>(k > MaxHeaderClass ? MaxHeaderClass : k);
    return (cls << 9) | ((cls ^ 0x155u) & 0x1FFu);
}

uint32_t ReadHeader(const void* block)
{
    uint32_t header;
    std::memcpy(&header, block, sizeof header);
    return header;
}

void* NextOf(void* block)
{
    void* next;
    std::memcpy(&next, static_cast<char*>(block) + Alloc::HeaderBytes, sizeof next);
    return next;
}

void SetNext(void* block, void* next)
{
    std::memcpy(static_cast<char*>(block) + Alloc::HeaderBytes, &next, sizeof next);
}

struct AllocInitialiser
{
    AllocInitialiser() { Alloc::Init(); }
} g_allocInitialiser;

} // namespace

void Alloc::Init()
{
    if (g_initialised.exchange(true))
        return;
    for (uint32_t k = 0; k < ClassCount; ++k) {
        const std::lock_guard<std::mutex> lock(g_locks[k % 16].mutex);
        // Each list may hold about 32 KiB: class 1 gets 2049 blocks, class 127 gets 17. Class 0 is
        // set apart to avoid dividing by zero.
        g_lists[k].cap = k == 0 ? 1u : 32768u / (16u * k) + 1u;
    }
    // These replace the formula's caps and let each of the three classes hold about 256 KiB: 8192
    // blocks of 32 bytes, for one.
    const uint32_t bigger[3][2] = {{2, 8192}, {3, 5461}, {4, 4096}};
    for (const auto& c : bigger) {
        const std::lock_guard<std::mutex> lock(g_locks[c[0] % 16].mutex);
        g_lists[c[0]].cap = c[1];
    }
}

void* Alloc::New(uint32_t n)
{
    const uint64_t size = BlockSize(n);
    // 24 bytes make a 32-byte block of class 2, while 25 make 48 bytes of class 3. The last pooled
    // size is 2024, in class 127.
    const uint64_t k = size / 16u;
    if (k < ClassCount) {
        FreeList& list = g_lists[k];
        const std::lock_guard<std::mutex> lock(g_locks[k % 16].mutex);
        if (void* block = list.head) {
            list.head = NextOf(block);
            --list.count;
            return static_cast<char*>(block) + HeaderBytes;
        }
    }
    // The list's lock has been released by now, so a slow malloc does not hold up other threads.
    void* block = std::malloc(size);
    if (!block) {
        std::fputs("Alloc::New> out of memory!\n", stderr);
        throw std::bad_alloc();
    }
    const uint32_t header = MakeHeader(k);
    std::memcpy(block, &header, sizeof header);
    return static_cast<char*>(block) + HeaderBytes;
}

void Alloc::Delete(void* p)
{
    if (!p)
        return;
    // p must be exactly the pointer New returned, since the header is looked for just in front of
    // it.
    void* block = static_cast<char*>(p) - HeaderBytes;
    const uint32_t k = ReadHeader(block) >> 9;
    if (k < ClassCount) {
        FreeList& list = g_lists[k];
        const std::lock_guard<std::mutex> lock(g_locks[k % 16].mutex);
        if (list.count < list.cap) {
            SetNext(block, list.head);
            list.head = block;
            ++list.count;
            return;
        }
    }
    std::free(block);
}

uint32_t Alloc::BlockClass(const void* p)
{
    return ReadHeader(static_cast<const char*>(p) - HeaderBytes) >> 9;
}

uint32_t Alloc::FreeCount(uint32_t k)
{
    if (k >= ClassCount)
        return 0;
    const std::lock_guard<std::mutex> lock(g_locks[k % 16].mutex);
    return g_lists[k].count;
}

uint32_t Alloc::FreeCap(uint32_t k)
{
    if (k >= ClassCount)
        return 0;
    const std::lock_guard<std::mutex> lock(g_locks[k % 16].mutex);
    return g_lists[k].cap;
}
