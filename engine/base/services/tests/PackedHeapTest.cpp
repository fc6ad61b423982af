#include "alloc/Checkers.h"
#include "memory/PackedHeap.h"
#include "memory/ZelStdAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

uint8_t* Bytes(void* p)
{
    return static_cast<uint8_t*>(p);
}

TEST(PackedHeap, RequestsAreRaisedToTheirChunkSize)
{
    PackedHeap heap("test");
    // Chunks are laid end to end, so the distance between two allocations is
    // the payload plus the 8-byte header.
    uint8_t* a = Bytes(heap.Alloc(1));
    uint8_t* b = Bytes(heap.Alloc(33));
    uint8_t* c = Bytes(heap.Alloc(4));
    EXPECT_EQ(b - a, 40 + 8);
    EXPECT_EQ(c - b, 40 + 8);
    EXPECT_EQ(PackedHeap::ChunkSizeFor(0), 40u);
    EXPECT_EQ(PackedHeap::ChunkSizeFor(33), 40u);
    EXPECT_EQ(PackedHeap::ChunkSizeFor(40), 40u);
    EXPECT_EQ(PackedHeap::ChunkSizeFor(41), 56u);
    EXPECT_EQ(PackedHeap::ChunkSizeFor(PackedHeap::MaxRequest - 1), PackedHeap::MaxRequest);
    heap.Free(a);
    heap.Free(b);
    heap.Free(c);
}

TEST(PackedHeap, EveryObjectIsAlignedForAnyType)
{
    PackedHeap heap("test");
    std::vector<void*> objects;
    for (uint64_t size = 1; size < 3000; size += 7)
        objects.push_back(heap.Alloc(size));
    for (void* p : objects)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << p;
    // Freed chunks are reused at their own place, which stays aligned.
    heap.Free(objects[3]);
    void* again = heap.Alloc(22);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(again) % alignof(std::max_align_t), 0u);
    for (void* p : objects)
        if (p != objects[3])
            heap.Free(p);
    heap.Free(again);
}

TEST(PackedHeap, LargestRequestFillsABlockAndOneMoreByteIsRefused)
{
    PackedHeap heap("test");
    void* whole = heap.Alloc(PackedHeap::MaxRequest);
    EXPECT_EQ(heap.BlockUsedFor(whole), PackedHeap::DataBytes);
    EXPECT_EQ(heap.BlockCount(), 1u);
    try {
        heap.Alloc(PackedHeap::MaxRequest + 1);
        FAIL() << "no exception";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
    EXPECT_THROW(heap.Alloc(~uint64_t(0)), std::bad_alloc);
    EXPECT_EQ(heap.BlockCount(), 1u); // a failed request changes nothing
    // The full block has no room: the next request takes a new block.
    void* more = heap.Alloc(64);
    EXPECT_EQ(heap.BlockCount(), 2u);
    heap.Free(whole);
    heap.Free(more);
    EXPECT_EQ(heap.BlockCount(), 1u);
}

TEST(PackedHeap, FreedChunkIsReusedOnlyForTheSameSize)
{
    PackedHeap heap("test");
    void* keep = heap.Alloc(100);
    void* a = heap.Alloc(100);
    heap.Free(a);
    void* larger = heap.Alloc(105);
    EXPECT_NE(larger, a);
    void* again = heap.Alloc(100);
    EXPECT_EQ(again, a);
    // 89 to 104 all round to 104 and so share the list.
    heap.Free(again);
    EXPECT_EQ(heap.Alloc(89), a);
    heap.Free(a);
    heap.Free(larger);
    heap.Free(keep);
}

TEST(PackedHeap, EmptiedOnlyBlockIsKeptAndCarvedAfresh)
{
    PackedHeap heap("test");
    std::vector<void*> chunks;
    for (int i = 0; i < 50; ++i)
        chunks.push_back(heap.Alloc(32 + 4 * (i % 7)));
    void* first = chunks.front();
    for (void* p : chunks)
        heap.Free(p);
    EXPECT_EQ(heap.BlockCount(), 1u);
    EXPECT_EQ(heap.EmptyBlockCount(), 1u);
    EXPECT_EQ(heap.BlockUsedFor(first), 0u);
    // The free lists were emptied with the block: a size freed before is carved anew.
    EXPECT_EQ(heap.Alloc(60), first);
    EXPECT_EQ(heap.EmptyBlockCount(), 0u);
    heap.Free(first);
}

TEST(PackedHeap, SecondEmptyBlockGoesBackToTheSystem)
{
    PackedHeap heap("test");
    std::vector<void*> chunks;
    const uint64_t size = 100000;
    for (int i = 0; i < 20; ++i) // two blocks' worth (10 chunks a block)
        chunks.push_back(heap.Alloc(size));
    EXPECT_EQ(heap.BlockCount(), 2u);
    for (void* p : chunks)
        heap.Free(p);
    EXPECT_EQ(heap.BlockCount(), 1u);
    EXPECT_EQ(heap.EmptyBlockCount(), 1u);
}

TEST(PackedHeap, InvalidFreesAreReportedAndIgnored)
{
    PackedHeap heap("test");
    void* keep = heap.Alloc(48);
    uint8_t* a = Bytes(heap.Alloc(48));
    heap.Free(a);
    testing::internal::CaptureStderr();
    heap.Free(a);      // already free
    heap.Free(a + 16); // inside a chunk, not its start
    int onStack = 0;
    heap.Free(&onStack); // not the heap's memory at all
    heap.Free(nullptr);  // nothing
    const std::string output = testing::internal::GetCapturedStderr();
    size_t reports = 0;
    for (size_t at = output.find("PackedHeap::Free> invalid pointer"); at != std::string::npos;
         at = output.find("PackedHeap::Free> invalid pointer", at + 1))
        ++reports;
    EXPECT_EQ(reports, 3u);
    // A double free that slipped through would hand the chunk out twice.
    void* first = heap.Alloc(48);
    void* second = heap.Alloc(48);
    EXPECT_EQ(first, a);
    EXPECT_NE(second, first);
    heap.Free(first);
    heap.Free(second);
    heap.Free(keep);
}

TEST(PackedHeap, MixedPatternsKeepEveryChunkIntact)
{
    PackedHeap heap("test");
    std::mt19937 random(7);
    struct Live
    {
        uint8_t* p;
        uint32_t size;
        uint8_t fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step) {
        if (!live.empty() && (random() % 3 == 0 || live.size() > 2000)) {
            const size_t i = random() % live.size();
            for (uint32_t k = 0; k < live[i].size; ++k)
                ASSERT_EQ(live[i].p[k], live[i].fill) << "chunk overwritten";
            heap.Free(live[i].p);
            live[i] = live.back();
            live.pop_back();
        } else {
            const uint32_t size = random() % 5 == 0 ? 1 + random() % 20000 : 1 + random() % 300;
            Live chunk{Bytes(heap.Alloc(size)), size, uint8_t(random())};
            std::memset(chunk.p, chunk.fill, size);
            live.push_back(chunk);
        }
    }
    for (const Live& chunk : live)
        heap.Free(chunk.p);
    EXPECT_EQ(heap.BlockCount(), 1u);
    EXPECT_EQ(heap.EmptyBlockCount(), 1u);
}

TEST(PackedHeap, ThreadsAllocateAndFreeAcrossEachOther)
{
    PackedHeap heap("threads");
    constexpr int Threads = 4, PerThread = 5000;
    std::vector<std::vector<void*>> made(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                auto* p = static_cast<uint32_t*>(heap.Alloc(32 + 4 * (i % 16)));
                *p = uint32_t(t * PerThread + i);
                made[t].push_back(p);
            }
        });
    for (std::thread& w : workers)
        w.join();
    workers.clear();
    // Each thread frees another thread's chunks.
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            const int other = (t + 1) % Threads;
            for (int i = 0; i < PerThread; ++i) {
                EXPECT_EQ(*static_cast<uint32_t*>(made[other][i]), uint32_t(other * PerThread + i));
                heap.Free(made[other][i]);
            }
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(heap.BlockCount(), 1u);
}

#if defined(VOSK_ADDRESS_CHECKER)
TEST(PackedHeap, HeapMemoryHeldOnlyByAnObjectInTheHeapIsNotALeak)
{
    // The index's records live here and hold the only pointers to their texts:
    // a leak check that does not look in the mapped blocks reports those texts.
    PackedHeap heap("test");
    auto** slot = static_cast<int**>(heap.Alloc(sizeof(int*)));
    // Made on a thread that has ended, so no stack still holds the pointer.
    std::thread([slot] { *slot = new int[4096](); }).join();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the leak checker's report is printed above";
    delete[] *slot;
    heap.Free(slot);
}
#endif

TEST(ZelStdAllocator, SmallRequestsComeFromTheGlobalHeapAligned)
{
    PackedHeap::CreateGlobalHeap();
    EXPECT_STREQ(PackedHeap::GlobalHeap().GetName(), "#zelstd::");
    zelstd::vector<uint64_t> small;
    small.reserve(3); // 24 bytes: the heap
    EXPECT_NE(PackedHeap::GlobalHeap().BlockUsedFor(small.data()), 0u);
    zelstd::vector<uint8_t> odd(37); // 37 bytes, raised to 40 so the next chunk stays aligned
    zelstd::vector<uint64_t> after;
    after.reserve(2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(after.data()) % 8, 0u);
    zelstd::vector<uint8_t> large(65); // above 64 bytes: operator new
    EXPECT_EQ(PackedHeap::GlobalHeap().BlockUsedFor(large.data()), 0u);
    zelstd::map<int, int> ordered;
    for (int i = 0; i < 100; ++i)
        ordered[i] = i * i;
    EXPECT_EQ(ordered[9], 81);
    zelstd::set<int> keys{3, 1, 2};
    EXPECT_EQ(*keys.begin(), 1);
}

} // namespace
