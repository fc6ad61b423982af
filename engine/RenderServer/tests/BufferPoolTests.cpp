#include "buffers/RenderBufferPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace E2;

namespace {

// Names 1, 2, 3, ... as a device would make them; deleted names recorded.
struct FakeDevice
{
    uint32_t next = 1;
    std::vector<uint32_t> deleted;
    RenderBufferPool::MakeNames Make()
    {
        return [this](uint32_t* names, int32_t count) {
            for (int32_t i = 0; i < count; ++i)
                names[i] = next++;
        };
    }
    RenderBufferPool::DeleteNames Delete()
    {
        return [this](const uint32_t* names, int32_t count) { deleted.insert(deleted.end(), names, names + count); };
    }
};

} // namespace

TEST(BufferPool, RequestsGoToTheirSubPool)
{
    const struct
    {
        uint32_t size;
        int32_t usage, kind, pool;
    } cases[] = {
        {16, 2, 3, 0},   {256, 2, 3, 0},  {16, 2, 2, 1},   {256, 2, 1, 1}, {257, 2, 3, 2},
        {4096, 2, 2, 3}, {16, 0, 1, 4},   {16, 0, 2, 5},   {16, 1, 1, 6},  {1u << 20, 1, 4, 7},
        {16, 3, 1, -1},  {16, -1, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenderBufferPool::SubPoolOf(c.size, c.usage, c.kind), c.pool)
            << c.size << " bytes, usage " << c.usage << ", kind " << c.kind;
    const int32_t perBlock[] = {64, 128, 64, 128, 256, 128, 256, 128};
    for (int32_t i = 0; i < RenderBufferPool::kSubPools; ++i)
        EXPECT_EQ(RenderBufferPool::NamesPerBlock(i), perBlock[i]);

    FakeDevice device;
    {
        RenderBufferPool pool(device.Make(), device.Delete());
        // One block each at the start: 64 + 128 + 64 + 128 + 256 + 128 + 256 + 128 names.
        EXPECT_EQ(device.next - 1, 1152u);
        for (int32_t i = 0; i < RenderBufferPool::kSubPools; ++i)
            EXPECT_EQ(pool.GetBlockCount(i), 1);
        EXPECT_EQ(pool.Acquire(16, 5, 1), RenderBufferPool::kNoName);
        pool.Release(5, 1, 77, 16); // nothing
    }
    EXPECT_EQ(device.deleted.size(), 1152u); // every block goes with the pool
}

TEST(BufferPool, ReleasedNamesComeBackWithTheirSizes)
{
    FakeDevice device;
    RenderBufferPool pool(device.Make(), device.Delete());
    bool reused = true;
    uint32_t stored = 99;
    const uint32_t first = pool.Acquire(64, 2, 3, &reused, &stored);
    EXPECT_EQ(first, 1u); // sub-pool 1 made the first block
    EXPECT_FALSE(reused);
    EXPECT_EQ(stored, 0u);
    const uint32_t second = pool.Acquire(64, 2, 3, &reused, &stored);
    EXPECT_EQ(second, 2u);
    pool.Release(2, 3, second, 200);
    EXPECT_EQ(pool.Acquire(64, 2, 3, &reused, &stored), second);
    EXPECT_TRUE(reused);
    EXPECT_EQ(stored, 200u);
    // A different sub-pool has its own names.
    const uint32_t other = pool.Acquire(1000, 2, 3, &reused, &stored);
    EXPECT_EQ(other, 1u + 64u + 128u);
}

// A sub-pool grows by a block when its names run out and gives a block back
// once it has not been used for more than 10 frames.
TEST(BufferPool, BlocksGrowAndIdleOnesGoBack)
{
    FakeDevice device;
    RenderBufferPool pool(device.Make(), device.Delete());
    const int32_t n = RenderBufferPool::NamesPerBlock(0);
    std::vector<uint32_t> names;
    for (int32_t i = 0; i < 2 * n + 1; ++i)
        names.push_back(pool.Acquire(16, 2, 3));
    EXPECT_EQ(std::set<uint32_t>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(pool.GetBlockCount(0), 3);
    pool.Tick(100); // still in use
    EXPECT_EQ(pool.GetBlockCount(0), 3);
    // Hand back the newest block's name and then the others from the newest
    // down: the cursors walk back to the oldest block.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        pool.Release(2, 3, *it, 16);
    device.deleted.clear();
    pool.Tick(105); // used at frame 100: not idle long enough
    EXPECT_EQ(pool.GetBlockCount(0), 3);
    pool.Tick(111);
    // The newest block goes; the next one stays, its older neighbour being
    // where released names go now.
    EXPECT_EQ(pool.GetBlockCount(0), 2);
    ASSERT_EQ(device.deleted.size(), size_t(n));
    EXPECT_EQ(std::count(device.deleted.begin(), device.deleted.end(), names.back()), 1);
    pool.Tick(500);
    EXPECT_EQ(pool.GetBlockCount(0), 2);
    // Names come out again from the oldest block, front first.
    bool reused = false;
    EXPECT_EQ(pool.Acquire(16, 2, 3, &reused), names.front());
    EXPECT_TRUE(reused);
}
