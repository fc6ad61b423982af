/*
 * Passes memory and label requests on to callbacks the game installs, and supplies the game's own
 * counting allocator. ORUAllocMem puts a header in front of each block and ORURelease reads it
 * back, so the two work as a pair. HolvarORUAllocate and HolvarORUFree are a second pair with
 * their own size word. One mutex guards the four callbacks, while the byte total is atomic.
 */
#include "native/HolvarNativeInterface.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

constexpr size_t kSizeWord = 8;

std::atomic<int64_t> g_bytesInUse{0};

std::mutex g_callbackLock;
ORUAllocateCallback g_allocate = nullptr;
ORUFreeCallback g_free = nullptr;
ORUInternCallback g_intern = nullptr;
ORUReleaseLabelCallback g_releaseLabel = nullptr;

// Each block the layer hands out remembers the free routine it must go
// back to, so a block outlives a change of allocator safely.
struct BlockHeader
{
    ORUFreeCallback free;
    uint64_t pad;
};

} // namespace

void ORUSetAllocator(ORUAllocateCallback allocate, ORUFreeCallback free)
{
    std::lock_guard<std::mutex> hold(g_callbackLock);
    g_allocate = allocate;
    g_free = free;
}

void ORUSetLabelHandler(ORUInternCallback intern, ORUReleaseLabelCallback release)
{
    std::lock_guard<std::mutex> hold(g_callbackLock);
    g_intern = intern;
    g_releaseLabel = release;
}

void* ORUAllocMem(size_t size, uint32_t)
{
    ORUAllocateCallback allocate;
    ORUFreeCallback free;
    {
        // Both callbacks are copied under one lock, so they come from the same ORUSetAllocator
        // call. The allocator runs after the lock is dropped and may therefore call back into this
        // layer.
        std::lock_guard<std::mutex> hold(g_callbackLock);
        allocate = g_allocate;
        free = g_free;
    }
    if (!allocate || !free || size > std::numeric_limits<size_t>::max() - sizeof(BlockHeader))
        return nullptr;
    // With 8-byte pointers the header takes 16 bytes: a request for 100 asks the allocator for 116
    // and returns the address 16 bytes in.
    void* block = allocate(size + sizeof(BlockHeader));
    if (!block)
        return nullptr;
    BlockHeader header{free, 0};
    std::memcpy(block, &header, sizeof header);
    return static_cast<char*>(block) + sizeof(BlockHeader);
}

ORULabel ORUInternLabel(const char* text)
{
    ORUInternCallback intern;
    {
        std::lock_guard<std::mutex> hold(g_callbackLock);
        intern = g_intern;
    }
    return intern ? intern(text) : nullptr;
}

void ORUReleaseLabel(ORULabel label)
{
    ORUReleaseLabelCallback release;
    {
        std::lock_guard<std::mutex> hold(g_callbackLock);
        release = g_releaseLabel;
    }
    if (release && label)
        release(label);
}

void ORURelease(ORUObject* object)
{
    if (!object)
        return;
    object->ReleaseGraphicsObjects();
    object->~ORUObject();
    // The object has to sit at the very start of its ORUAllocMem block, since the header is found
    // by stepping back from its address.
    char* block = reinterpret_cast<char*>(object) - sizeof(BlockHeader);
    BlockHeader header;
    std::memcpy(&header, block, sizeof header);
    header.free(block);
}

void* HolvarORUAllocate(size_t size)
{
    // The size word in front must not wrap the request round to a small block.
    if (size > std::numeric_limits<size_t>::max() - kSizeWord)
        return nullptr;
    void* block = std::malloc(size + kSizeWord);
    if (!block)
        return nullptr;
    const uint64_t stored = size;
    std::memcpy(block, &stored, sizeof stored);
    // The total counts the requested size without the size word; HolvarORUFree subtracts the same
    // stored number.
    g_bytesInUse.fetch_add(int64_t(size));
    return static_cast<char*>(block) + kSizeWord;
}

void HolvarORUFree(void* pointer)
{
    if (!pointer)
        return;
    char* block = static_cast<char*>(pointer) - kSizeWord;
    uint64_t stored = 0;
    std::memcpy(&stored, block, sizeof stored);
    g_bytesInUse.fetch_sub(int64_t(stored));
    std::free(block);
}

int64_t HolvarORUBytesInUse()
{
    return g_bytesInUse.load();
}
