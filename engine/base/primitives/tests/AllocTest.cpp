/*
 * Exercises the small-block allocator through its static functions: how a size maps to a class,
 * how many freed blocks a class keeps, and how blocks are reused in one thread and across several.
 * The free lists outlive a single test, so tests that look at them compare with a count taken
 * earlier or drain the list first. The last test passes patterned blocks between threads and looks
 * for bytes that changed on the way.
 */
#include "alloc/Alloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

TEST(AllocTest, SizeClassesFollowTheHeaderRule)
{
    struct Case
    {
        uint32_t n;
        uint32_t cls;
    };
    // The expected classes follow from 8 bytes added to the request and the sum rounded up to
    // 16-byte units. So 8 + 8 = 16 gives class 1, 9 + 8 = 17 gives class 2, and 2024 + 8 = 2032
    // gives exactly 127. A request for 0 bytes still gets a real block of class 1.
    const Case cases[] = {{0, 1}, {1, 1}, {8, 1}, {9, 2}, {24, 2}, {25, 3}, {2024, 127}, {2025, 128}, {5000, 313}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Alloc::ClassFor(c.n), c.cls);
        void* p = Alloc::New(c.n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(Alloc::BlockClass(p), c.cls);
        std::memset(p, 0xA5, c.n); // the caller owns every requested byte
        Alloc::Delete(p);
    }
}

TEST(AllocTest, CapsKeepAboutThirtyTwoKiBPerClass)
{
    EXPECT_EQ(Alloc::FreeCap(0), 1u);
    EXPECT_EQ(Alloc::FreeCap(1), 2049u);
    // Classes 2 to 4 may keep more than their neighbours: 8192 blocks of 32 bytes are 256 KiB. For
    // class 5 the cap is 32768 / 80 = 409 plus one, and for class 127 it is 32768 / 2032 = 16 plus
    // one.
    EXPECT_EQ(Alloc::FreeCap(2), 8192u);
    EXPECT_EQ(Alloc::FreeCap(3), 5461u);
    EXPECT_EQ(Alloc::FreeCap(4), 4096u);
    EXPECT_EQ(Alloc::FreeCap(5), 410u);
    EXPECT_EQ(Alloc::FreeCap(127), 17u);
    EXPECT_EQ(Alloc::FreeCap(128), 0u);
}

TEST(AllocTest, FreedBlockComesBackFromItsList)
{
    void* a = Alloc::New(20);
    Alloc::Delete(a);
    // Taken after the free, so the count already includes block a; the next request of class 2
    // must take that very block and lower the count by one.
    const uint32_t before = Alloc::FreeCount(2);
    void* b = Alloc::New(17); // same class (32-byte blocks)
    EXPECT_EQ(a, b);
    EXPECT_EQ(Alloc::FreeCount(2), before - 1);
    Alloc::Delete(b);
    EXPECT_EQ(Alloc::FreeCount(2), before);
}

TEST(AllocTest, ListStopsAtItsCapAndLargeBlocksBypassLists)
{
    // Drain class 1 so the count starts from zero.
    std::vector<void*> drained;
    while (Alloc::FreeCount(1) > 0)
        drained.push_back(Alloc::New(8));
    std::vector<void*> blocks;
    // One block more than the cap of 2049, so the last one freed finds the list full and must not
    // be counted.
    for (int i = 0; i < 2050; ++i)
        blocks.push_back(Alloc::New(8));
    for (void* p : blocks)
        Alloc::Delete(p);
    EXPECT_EQ(Alloc::FreeCount(1), 2049u);
    for (void* p : drained)
        Alloc::Delete(p);
    EXPECT_EQ(Alloc::FreeCount(1), 2049u);

    // Sizes from 2025 up have classes with a cap of 0. A snapshot of the counts shows that freeing
    // such blocks disturbs no list.
    uint32_t counts[Alloc::ClassCount];
    for (uint32_t k = 0; k < Alloc::ClassCount; ++k)
        counts[k] = Alloc::FreeCount(k);
    Alloc::Delete(Alloc::New(2025));
    Alloc::Delete(Alloc::New(100000));
    for (uint32_t k = 0; k < Alloc::ClassCount; ++k)
        EXPECT_EQ(Alloc::FreeCount(k), counts[k]) << "class " << k;
    Alloc::Delete(nullptr);
}

TEST(AllocTest, BlocksMoveBetweenThreadsWithoutOverlap)
{
    // Producers fill blocks with their own pattern and hand them on; consumers
    // check the pattern and free them, so reuse across threads is exercised.
    constexpr int Producers = 4;
    constexpr int PerProducer = 20000;
    struct Block
    {
        unsigned char* p;
        uint32_t n;
        unsigned char tag;
    };
    std::mutex mutex;
    std::vector<Block> handoff;
    std::atomic<int> producersLeft{Producers};
    std::atomic<int> corrupt{0};

    auto produce = [&](int id) {
        std::mt19937 rng(static_cast<uint32_t>(id));
        std::vector<Block> mine;
        for (int i = 0; i < PerProducer; ++i) {
            // Sizes run from 0 to 2999, which is classes 1 to 188, so both listed and unlisted
            // blocks take part.
            const uint32_t n = rng() % 3000;
            Block b{static_cast<unsigned char*>(Alloc::New(n)), n, static_cast<unsigned char>(rng())};
            std::memset(b.p, b.tag, n);
            if (rng() % 2) {
                const std::lock_guard<std::mutex> lock(mutex);
                handoff.push_back(b);
            } else {
                mine.push_back(b);
            }
            if (mine.size() > 64) {
                for (const Block& m : mine) {
                    for (uint32_t j = 0; j < m.n; ++j)
                        if (m.p[j] != m.tag) {
                            ++corrupt;
                            break;
                        }
                    Alloc::Delete(m.p);
                }
                mine.clear();
            }
        }
        for (const Block& m : mine)
            Alloc::Delete(m.p);
        // Lowered only after this producer's last push, which is what lets a consumer read zero as
        // a promise that nothing more will come.
        --producersLeft;
    };
    auto consume = [&] {
        for (;;) {
            std::vector<Block> taken;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                taken.swap(handoff);
            }
            if (taken.empty()) {
                // The order matters: a producer may push between the swap above and its own
                // countdown. Once the counter reads zero the queue can only shrink, so a second
                // look under the lock decides whether to stop.
                if (producersLeft.load() == 0) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (handoff.empty())
                        return;
                }
                std::this_thread::yield();
                continue;
            }
            for (const Block& b : taken) {
                for (uint32_t j = 0; j < b.n; ++j)
                    if (b.p[j] != b.tag) {
                        ++corrupt;
                        break;
                    }
                Alloc::Delete(b.p);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < Producers; ++i)
        threads.emplace_back(produce, i);
    threads.emplace_back(consume);
    threads.emplace_back(consume);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(corrupt.load(), 0);
    for (uint32_t k = 0; k < Alloc::ClassCount; ++k)
        EXPECT_LE(Alloc::FreeCount(k), Alloc::FreeCap(k));
}

} // namespace
