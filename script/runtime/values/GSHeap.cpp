#include "values/GSHeap.h"

#include "memory/PackedHeap.h"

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
    char* raw = static_cast<char*>(ScriptHeap().Alloc(size + 16));
    static_cast<size_t*>(static_cast<void*>(raw))[0] = 0;
    return raw + 16;
}

void GSHeapFree(void* pointer)
{
    if (!pointer)
        return;
    char* raw = static_cast<char*>(pointer) - 16;
    if (static_cast<size_t*>(static_cast<void*>(raw))[0] == kLargeMark) {
        std::free(raw);
        return;
    }
    ScriptHeap().Free(raw);
}
