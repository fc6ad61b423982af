// Allocating and freeing batches of blocks through the packed heap and the
// small-block allocator, against malloc, for their size classes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "alloc/Alloc.h"
#include "memory/PackedHeap.h"

namespace {

constexpr int Batch = 1000;

struct PackedHeapKind
{
    static PackedHeap& Heap()
    {
        static PackedHeap heap("bench");
        return heap;
    }
    static void* New(uint32_t n) { return Heap().Alloc(n); }
    static void Delete(void* p) { Heap().Free(p); }
};

struct SmallBlockKind
{
    static void* New(uint32_t n) { return Alloc::New(n); }
    static void Delete(void* p) { Alloc::Delete(p); }
};

struct MallocKind
{
    static void* New(uint32_t n) { return std::malloc(n); }
    static void Delete(void* p) { std::free(p); }
};

// A batch allocated, touched and freed in reverse order, then again in the
// order of allocation: both orders reach the free lists.
template <typename Kind>
void BM_Batch(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    std::vector<void*> blocks(Batch);
    bool reverse = false;
    for (auto _ : state) {
        for (void*& p : blocks) {
            p = Kind::New(size);
            *static_cast<char*>(p) = 1;
        }
        if (reverse)
            for (int i = Batch - 1; i >= 0; --i)
                Kind::Delete(blocks[size_t(i)]);
        else
            for (void* p : blocks)
                Kind::Delete(p);
        reverse = !reverse;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}

// Sizes within both allocators' classes: the container allocator's 32 and
// 64, mid sizes, and the small-block allocator's largest pooled request.
#define HEAP_SIZES ->Arg(16)->Arg(32)->Arg(64)->Arg(256)->Arg(1024)->Arg(2024)

BENCHMARK_TEMPLATE(BM_Batch, PackedHeapKind) HEAP_SIZES;
BENCHMARK_TEMPLATE(BM_Batch, SmallBlockKind) HEAP_SIZES;
BENCHMARK_TEMPLATE(BM_Batch, MallocKind) HEAP_SIZES;

} // namespace
