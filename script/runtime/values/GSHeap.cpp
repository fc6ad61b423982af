#include "values/GSHeap.h"

#include "memory/PackedHeap.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

PackedHeap& ScriptHeap()
{
    // Lives until exit: objects may be freed from static destructors.
    static PackedHeap* heap = new PackedHeap("#GSContext");
    return *heap;
}

// Blocks beyond the packed heap's largest request come from the C heap,
// marked by a header word the packed heap never writes.
constexpr size_t kLargeMark = 0x4C41524745475348ull;

// Small blocks are made in 16-byte classes, and a freed one is kept by the
// freeing thread for its next block of that class (up to kKept a class):
// scripts make and drop strings and small arrays by the million, and the
// shared heap's lock is then met once per kept block instead of per object.
// The header's second word holds the class (0: not a kept size).
constexpr size_t kClassBytes = 16;
constexpr size_t kClasses = 16; // blocks of up to 256 bytes
constexpr uint32_t kKept = 64;

// Plain data, so that it needs no first-use check and stays readable to the
// thread's last frees; its blocks go back to the shared heap when the thread
// ends, through a second object made at the thread's first kept block.
struct KeptBlocks
{
    void* first[kClasses + 1];
    uint32_t count[kClasses + 1];
    bool armed;
    bool closed;
};

thread_local KeptBlocks t_kept{};

void* NextOf(void* raw)
{
    return *static_cast<void**>(static_cast<void*>(static_cast<char*>(raw) + 16));
}

struct KeptBlocksReturn
{
    ~KeptBlocksReturn()
    {
        KeptBlocks& kept = t_kept;
        kept.closed = true;
        for (size_t c = 1; c <= kClasses; ++c) {
            while (void* raw = kept.first[c]) {
                kept.first[c] = NextOf(raw);
                ScriptHeap().Free(raw);
            }
            kept.count[c] = 0;
        }
    }
};

[[gnu::noinline]] void ArmKeptBlocks()
{
    thread_local KeptBlocksReturn giveBack;
    t_kept.armed = true;
}

} // namespace

void* GSHeapAlloc(size_t size)
{
    if (size + 16 > PackedHeap::MaxRequest) {
        void* raw = std::malloc(size + 16);
        if (!raw)
            throw std::bad_alloc();
        static_cast<size_t*>(raw)[0] = kLargeMark;
        static_cast<size_t*>(raw)[1] = 0;
        return static_cast<char*>(raw) + 16;
    }
    const size_t cls = (size + kClassBytes - 1) / kClassBytes;
    if (cls >= 1 && cls <= kClasses) {
        KeptBlocks& kept = t_kept;
        if (void* raw = kept.first[cls]) {
            kept.first[cls] = NextOf(raw);
            --kept.count[cls];
            return static_cast<char*>(raw) + 16;
        }
        char* raw = static_cast<char*>(ScriptHeap().Alloc(cls * kClassBytes + 16));
        static_cast<size_t*>(static_cast<void*>(raw))[0] = 0;
        static_cast<size_t*>(static_cast<void*>(raw))[1] = cls;
        return raw + 16;
    }
    char* raw = static_cast<char*>(ScriptHeap().Alloc(size + 16));
    static_cast<size_t*>(static_cast<void*>(raw))[0] = 0;
    static_cast<size_t*>(static_cast<void*>(raw))[1] = 0;
    return raw + 16;
}

void GSHeapFree(void* pointer)
{
    if (!pointer)
        return;
    char* raw = static_cast<char*>(pointer) - 16;
    const size_t* header = static_cast<size_t*>(static_cast<void*>(raw));
    if (header[0] == kLargeMark) {
        std::free(raw);
        return;
    }
    const size_t cls = header[1];
    if (cls >= 1 && cls <= kClasses) {
        KeptBlocks& kept = t_kept;
        if (!kept.armed) [[unlikely]]
            ArmKeptBlocks();
        if (!kept.closed && kept.count[cls] < kKept) {
            *static_cast<void**>(pointer) = kept.first[cls];
            kept.first[cls] = raw;
            ++kept.count[cls];
            return;
        }
    }
    ScriptHeap().Free(raw);
}
