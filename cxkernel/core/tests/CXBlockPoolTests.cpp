/*
 * Checks the block pool's size rounding, its reuse of freed blocks, its counters and its behaviour
 * when several threads use it. The tests compare Record after runs of Alloc and Free: inUse counts
 * the blocks handed out, free those waiting for reuse, and peak the most that were out at once.
 * All but the last test make a pool of their own, so no counts carry over between them.
 */
#include "memory/CXBlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

TEST(CXBlockPool, SizesShareRecordsByMultiplesOfEight)
{
    CXBlockPool pool;
    struct Case
    {
        size_t size;
        size_t rounded;
    };
    // Sizes go up to the next multiple of 8, so 17 takes 24 and 100 takes 104, while 0 still gets
    // the smallest block.
    const Case cases[] = {{0, 8}, {1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {100, 104}};
    for (const Case& c : cases) {
        EXPECT_EQ(CXBlockPool::RoundedSize(c.size), c.rounded) << c.size;
        void* block = pool.Alloc(c.size);
        // The whole rounded size is usable.
        std::memset(block, 0xAB, c.rounded);
        EXPECT_EQ(pool.Record(c.rounded).inUse, 1) << c.size;
        pool.Free(c.size, block);
    }
    // 0, 1 and 8 went through the one 8-byte record, handing out one block.
    EXPECT_EQ(pool.Record(1).peak, 1);
    EXPECT_EQ(pool.Record(8).free, 1);
    // Asking for 12 reads the 16-byte record, where sizes 9 and 16 shared a single block.
    EXPECT_EQ(pool.Record(12).free, 1);

    // Rounding up would wrap past the largest size_t; 0 reports that, and Alloc throws instead of
    // handing out a tiny block.
    EXPECT_EQ(CXBlockPool::RoundedSize(SIZE_MAX), 0u);
    EXPECT_THROW(pool.Alloc(SIZE_MAX - 3), std::bad_alloc);
    pool.Free(8, nullptr);
    EXPECT_EQ(pool.Record(8).free, 1);
}

TEST(CXBlockPool, FreedBlocksComeBackBeforeNewOnes)
{
    CXBlockPool pool;
    void* a = pool.Alloc(24);
    pool.Free(24, a);
    // 20 rounds to 24, so it is served from the same record as the block just freed.
    EXPECT_EQ(pool.Alloc(20), a);
    pool.Free(24, a);

    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(pool.Alloc(40));
    for (void* block : blocks)
        pool.Free(40, block);
    const CXBlockPool::SizeRecord record = pool.Record(40);
    EXPECT_EQ(record.inUse, 0);
    EXPECT_EQ(record.free, 5);
    EXPECT_EQ(record.peak, 5);
    // Last freed, first handed out.
    EXPECT_EQ(pool.Alloc(40), blocks.back());
    pool.Free(40, blocks.back());
}

TEST(CXBlockPool, BlocksMoveBetweenThreadsWithoutLoss)
{
    CXBlockPool pool;
    constexpr int kThreads = 8;
    constexpr int kRounds = 3000;
    const size_t sizes[] = {8, 24, 64};
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the tally needs no lock.
    std::vector<int> damaged(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::pair<size_t, uint8_t*>> held;
            for (int round = 0; round < kRounds; ++round) {
                const size_t size = sizes[(round + t) % 3];
                auto* block = static_cast<uint8_t*>(pool.Alloc(size));
                // The patterns run from 1 to 8, one per thread, so a block written by another
                // thread shows up.
                std::memset(block, t + 1, size);
                held.emplace_back(size, block);
                if (held.size() >= 4 || round % 3 == 0) {
                    // A block still carries its owner's pattern: no other
                    // thread had it meanwhile.
                    for (auto& [s, b] : held) {
                        for (size_t i = 0; i < s; ++i)
                            damaged[t] += b[i] != uint8_t(t + 1);
                        pool.Free(s, b);
                    }
                    held.clear();
                }
            }
            // The last release in the loop is at round 2997, so the blocks of rounds 2998 and 2999
            // are still held here.
            for (auto& [s, b] : held)
                pool.Free(s, b);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(damaged[t], 0) << t;
    for (size_t size : sizes) {
        const CXBlockPool::SizeRecord record = pool.Record(size);
        EXPECT_EQ(record.inUse, 0) << size;
        // A new block is made only when every block of the size is out, so
        // the pool made exactly peak blocks; all of them are back.
        EXPECT_EQ(record.free, record.peak) << size;
        EXPECT_GT(record.peak, 0) << size;
    }
}

TEST(CXBlockPool, ProcessPoolIsOne)
{
    EXPECT_EQ(&CXBlockPool::Global(), &CXBlockPool::Global());
    void* block = CXBlockPool::Global().Alloc(32);
    CXBlockPool::Global().Free(32, block);
    // This holds only while nothing else takes a 32-byte block from the shared pool in between.
    EXPECT_EQ(CXBlockPool::Global().Alloc(32), block);
    CXBlockPool::Global().Free(32, block);
}

} // namespace
