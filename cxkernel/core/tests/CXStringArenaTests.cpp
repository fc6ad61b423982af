#include "text/CXStringArena.h"

#include "text/CXSharedBuffer.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Text(size_t i)
{
    return "text number " + std::to_string(i);
}

TEST(CXStringArena, MakesOrdinaryStringsInItsBlocks)
{
    CXStringArena arena;
    const CXString a = arena.Make("kuid", 4);
    const CXString b = arena.Make("abcdef", "abcdef" + 3);
    EXPECT_STREQ(a.Text(), "kuid");
    EXPECT_EQ(a.Length(), 4u);
    EXPECT_STREQ(b.Text(), "abc");
    ASSERT_NE(a.Buffer(), nullptr);
    EXPECT_EQ(a.Buffer()->Kind(), kCXStringArenaBufferKind);
    EXPECT_EQ(a.Buffer()->ReferenceCount(), 1u);
    EXPECT_EQ(a.Buffer()->capacity, 5u);
    // Consecutive texts share a block: both lie in the same aligned 64 KiB.
    const auto block = [](const CXString& s) {
        return reinterpret_cast<uintptr_t>(s.Buffer()) / CXStringArena::kBlockBytes;
    };
    EXPECT_EQ(block(a), block(b));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Buffer()) % 8, 0u);

    // Empty and null texts are the empty string, as CXString::Make gives them.
    EXPECT_EQ(arena.Make("x", 0).Buffer(), nullptr);
    EXPECT_EQ(arena.Make(nullptr, 5).Buffer(), nullptr);
    EXPECT_EQ(arena.Make("ab", static_cast<const char*>("ab")).Buffer(), nullptr);

    // A long text gets a heap block of its own.
    const std::string longText(CXStringArena::kLargeText + 1, 'q');
    const CXString big = arena.Make(longText.data(), longText.size());
    EXPECT_EQ(big.Buffer()->Kind(), kCXStringBufferKind);
    EXPECT_EQ(big.View(), longText);
    const std::string edge(CXStringArena::kLargeText, 'e');
    EXPECT_EQ(arena.Make(edge.data(), edge.size()).Buffer()->Kind(), kCXStringArenaBufferKind);
}

// Texts carved from another arena's blocks lie between that arena's own
// pieces, are counted as its blocks and keep them until released.
TEST(CXStringArena, TextsInAnotherArenasBlocksLieBesideItsPieces)
{
    const uint64_t textBlocks = CXStringArena::LiveBlocks();
    BlockArena::BlockCount live{0};
    std::vector<CXString> kept;
    {
        BlockArena blocks(live);
        CXStringArena texts(blocks);
        void* before = blocks.Allocate(16);
        const CXString a = texts.Make("abc", 3);
        void* after = blocks.Allocate(16);
        EXPECT_EQ(reinterpret_cast<const char*>(a.Buffer()), static_cast<char*>(before) + 16);
        // Header, three bytes and the NUL, rounded to 8.
        EXPECT_EQ(static_cast<char*>(after), reinterpret_cast<const char*>(a.Buffer()) + 32);
        EXPECT_EQ(a.Buffer()->Kind(), kCXStringArenaBufferKind);
        EXPECT_STREQ(a.Text(), "abc");
        BlockArena::Release(before);
        BlockArena::Release(after);
        for (size_t i = 0; i < 5000; ++i)
            kept.push_back(texts.Make(Text(i).data(), Text(i).size()));
        EXPECT_GT(live.load(), 1u);
        EXPECT_EQ(CXStringArena::LiveBlocks(), textBlocks);
    }
    for (size_t i = 0; i < kept.size(); i += 997)
        EXPECT_EQ(kept[i].View(), Text(i));
    EXPECT_GT(live.load(), 0u);
    kept.clear();
    EXPECT_EQ(live.load(), 0u);
}

TEST(CXStringArena, BlocksLiveUntilTheArenaLeftThemAndTheirLastStringIsGone)
{
    const uint64_t before = CXStringArena::LiveBlocks();
    std::vector<CXString> strings;
    CXString survivor;
    {
        CXStringArena arena;
        // Enough texts for several blocks.
        for (size_t i = 0; i < 20000; ++i)
            strings.push_back(arena.Make(Text(i).data(), Text(i).size()));
        EXPECT_GT(CXStringArena::LiveBlocks(), before + 3);
        survivor = strings.front();
        EXPECT_EQ(survivor.Buffer()->ReferenceCount(), 2u);
    }
    // The arena is gone; its strings read as they were made.
    for (size_t i = 0; i < strings.size(); i += 997)
        EXPECT_EQ(strings[i].View(), Text(i));
    strings.clear();
    // Only the survivor's block is left.
    EXPECT_EQ(CXStringArena::LiveBlocks(), before + 1);
    EXPECT_EQ(survivor.View(), Text(0));
    survivor = CXString();
    EXPECT_EQ(CXStringArena::LiveBlocks(), before);

    // A block whose strings all died while the arena still writes into it
    // stays until the arena leaves it.
    {
        CXStringArena arena;
        arena.Make("gone", 4);
        EXPECT_EQ(CXStringArena::LiveBlocks(), before + 1);
        const CXString next = arena.Make("next", 4);
        EXPECT_STREQ(next.Text(), "next");
    }
    EXPECT_EQ(CXStringArena::LiveBlocks(), before);
}

TEST(CXStringArena, StringsAreSharedAndReleasedOnOtherThreads)
{
    const uint64_t before = CXStringArena::LiveBlocks();
    std::vector<CXString> strings;
    {
        CXStringArena arena;
        for (size_t i = 0; i < 8000; ++i)
            strings.push_back(arena.Make(Text(i).data(), Text(i).size()));
    }
    std::latch copied(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back([&strings, &copied, t] {
            std::vector<CXString> copies;
            for (size_t i = t; i < strings.size(); i += 4)
                copies.push_back(strings[i]);
            copied.count_down();
            for (size_t i = 0; i < copies.size(); ++i)
                EXPECT_EQ(copies[i].View(), Text(t + 4 * i));
        });
    // The main thread drops its own references while the copies die.
    copied.wait();
    strings.clear();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(CXStringArena::LiveBlocks(), before);
}

} // namespace
