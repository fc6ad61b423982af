#include "pools/BlockMemory.h"
#include "pools/FrameMemory.h"
#include "pools/GSByteBuffer.h"

#include <gtest/gtest.h>

#include <vector>

TEST(BlockMemory, SecondBlockAtTheSlotAfterTheFirstBlockAndReleaseFollowsTheThreshold)
{
    Utils::BlockMemory pool;
    ASSERT_TRUE(pool.Init(24, 4, 1024, 2048));
    std::vector<void*> slots;
    for (int i = 0; i < 1024; ++i)
        slots.push_back(pool.Alloc());
    EXPECT_EQ(pool.BlockCount(), 1u);
    slots.push_back(pool.Alloc());
    EXPECT_EQ(pool.BlockCount(), 2u);
    for (int i = 0; i < 3 * 1024 - 1; ++i)
        slots.push_back(pool.Alloc());
    EXPECT_EQ(pool.BlockCount(), 4u);
    EXPECT_EQ(pool.UsedSlots(), 4096u);

    // One slot of the last block goes first, then the first three blocks empty
    // one by one: the first two are kept (too few free slots elsewhere), the
    // third goes back once fewer than 1024 slots are in use.
    ASSERT_TRUE(pool.Free(slots.back()));
    for (int i = 0; i < 2048; ++i)
        ASSERT_TRUE(pool.Free(slots[size_t(i)]));
    EXPECT_EQ(pool.BlockCount(), 4u);
    for (int i = 2048; i < 3072; ++i)
        ASSERT_TRUE(pool.Free(slots[size_t(i)]));
    EXPECT_EQ(pool.BlockCount(), 3u);
    EXPECT_EQ(pool.UsedSlots(), 1023u);
}

TEST(BlockMemory, DoubleFreeAndForeignPointersAreRefused)
{
    Utils::BlockMemory pool;
    ASSERT_TRUE(pool.Init(10, 4, 40, 2048));
    EXPECT_EQ(pool.SlotsPerBlock(), 64u);
    EXPECT_EQ(pool.SlotSize(), 12u);
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 12);
    EXPECT_TRUE(pool.Free(a));
    EXPECT_FALSE(pool.Free(a));
    EXPECT_EQ(pool.UsedSlots(), 1u);
    int local = 0;
    EXPECT_FALSE(pool.Free(&local));
    EXPECT_FALSE(pool.Free(static_cast<char*>(b) + 1));
    pool.Reset();
    EXPECT_EQ(pool.UsedSlots(), 0u);
    EXPECT_EQ(pool.Alloc(), a); // the lowest slot of the first block again
}

TEST(FrameMemory, ChunkSizedRequestsFitAFreshChunkAndLargerOnesFail)
{
    Utils::FrameMemory arena;
    EXPECT_EQ(arena.Alloc(4, 1), nullptr); // before Init
    ASSERT_TRUE(arena.Init(256));
    EXPECT_NE(arena.Alloc(10, 1), nullptr);
    EXPECT_NE(arena.Alloc(256, 1), nullptr); // moves to a fresh chunk
    EXPECT_EQ(arena.Alloc(257, 1), nullptr);
    EXPECT_EQ(arena.Alloc(254, 4), nullptr); // 254 + 3 charged
    void* aligned = arena.Alloc(8, 8);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 8, 0u);
    char* copy = arena.DupString("gs.gsl");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "gs.gsl");
    EXPECT_EQ(arena.DupString(nullptr), nullptr);
    arena.Release();
    EXPECT_EQ(arena.Alloc(1, 1), nullptr);
}

TEST(GSByteBuffer, ShortReadsSetAStickyFlagAndLeaveTheCursor)
{
    GSByteBuffer buffer;
    buffer.Init(16);
    buffer.WriteU16(0x1234);
    buffer.WriteU8(7);
    buffer.Seek(0);
    EXPECT_EQ(buffer.ReadU16(), 0x1234);
    EXPECT_EQ(buffer.ReadU32(), 0u); // one byte left
    EXPECT_EQ(buffer.Flags() & GSByteBuffer::FlagReadPastEnd, GSByteBuffer::FlagReadPastEnd);
    EXPECT_EQ(buffer.Position(), 2u);
    uint8_t byte = 0;
    EXPECT_TRUE(buffer.ReadBytes(&byte, 1));
    EXPECT_EQ(byte, 7);
    EXPECT_NE(buffer.Flags() & GSByteBuffer::FlagReadPastEnd, 0u);
    buffer.Skip(-10);
    EXPECT_NE(buffer.Flags() & GSByteBuffer::FlagSeekBeforeStart, 0u);
    EXPECT_EQ(buffer.Position(), 3u);
}

TEST(GSByteBuffer, GrowsAlignsAndReservesForLengthsWrittenBack)
{
    GSByteBuffer buffer;
    buffer.Init(4);
    for (uint8_t i = 0; i < 5; ++i)
        buffer.WriteU8(0xAA);
    EXPECT_EQ(buffer.Align(true, 0, 4), 5u);
    EXPECT_EQ(buffer.Position(), 8u);
    EXPECT_EQ(buffer.Size(), 8u);
    for (uint32_t i = 5; i < 8; ++i)
        EXPECT_EQ(buffer.Data()[i], 0);
    const uint32_t at = buffer.Reserve(4);
    buffer.WriteU32(0xDEADBEEF);
    buffer.Seek(at);
    buffer.WriteU32(12);
    buffer.Seek(at);
    EXPECT_EQ(buffer.ReadU32(), 12u);
    EXPECT_EQ(buffer.ReadU32(), 0xDEADBEEFu);
    EXPECT_EQ(buffer.Flags(), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Data()) % 4, 0u);
}
