/*
 * Checks strings whose text is carved out of shared arena blocks. Make returns a reference-counted
 * String that reads like a heap string, and an edit moves its text to a heap block. A block stays
 * alive while the arena still carves from it or a string still points into it, so strings may
 * outlive the arena and be released on other threads. LiveBlocks counts beyond a single arena, so
 * the lifetime cases compare it with a value taken at the start.
 */
#include "text/ZelStringArena.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using Zel::String;
using Zel::StringArena;

namespace {

TEST(ZelStringArenaTest, MadeTextsReadAsHeapStringsDo)
{
    // Explicit lengths keep the embedded NULs, at which a plain const char* constructor would
    // stop.
    const std::vector<std::string> cases = {
        "local/kuid 1000 1",
        std::string("\0ab", 3),
        std::string("ab\0cd", 5),
        "x",
    };
    StringArena arena;
    for (const std::string& c : cases) {
        const String made = arena.Make(c.data(), uint32_t(c.size()));
        const String heap(c.data(), int32_t(c.size()));
        EXPECT_EQ(made.Length(), c.size()) << c;
        EXPECT_EQ(std::string(made.Text(), made.Length()), c) << c;
        EXPECT_EQ(made.Text()[made.Length()], '\0') << c;
        EXPECT_EQ(made.Compare(heap), String::Equal) << c;
        EXPECT_FALSE(made.IsSharedEmpty()) << c;
        EXPECT_EQ(made.RefCount(), 1) << c;
    }
    // No bytes: the shared empty string, as a default string is.
    EXPECT_TRUE(arena.Make("", 0).IsSharedEmpty());
    // A null pointer counts as no text, even with a length of 3.
    EXPECT_TRUE(arena.Make(nullptr, 3).IsSharedEmpty());
}

TEST(ZelStringArenaTest, ChangesCopyTheTextOutOfTheArena)
{
    StringArena arena;
    String first = arena.Make("alpha", 5);
    const String neighbour = arena.Make("beta", 4);
    String copy = first;
    EXPECT_EQ(first.RefCount(), 2);
    EXPECT_EQ(first.Text(), copy.Text());

    // Even unshared, an arena text is never written in place: the edit gets
    // a heap block with the type's capacity rule.
    copy = String();
    EXPECT_EQ(first.RefCount(), 1);
    const char* before = first.Text();
    first.AppendFormat("%s", "-x");
    EXPECT_STREQ(first.Text(), "alpha-x");
    EXPECT_NE(first.Text(), before);
    EXPECT_EQ(first.Capacity(), String::CapacityFor(7));
    // This text was carved from the same arena; an append in place could have run over it.
    EXPECT_STREQ(neighbour.Text(), "beta");

    String shared = neighbour;
    shared.Truncate(2);
    EXPECT_STREQ(shared.Text(), "be");
    EXPECT_STREQ(neighbour.Text(), "beta");
    EXPECT_EQ(neighbour.RefCount(), 1);
}

TEST(ZelStringArenaTest, LongTextsGetAHeapBlockOfTheirOwn)
{
    // One byte past the limit bypasses the arena, so no block is started; a text of exactly the
    // limit is still carved and starts the first one.
    const std::string longText(StringArena::LongestArenaText + 1, 'q');
    StringArena arena;
    const String made = arena.Make(longText.data(), uint32_t(longText.size()));
    EXPECT_EQ(made.Length(), longText.size());
    EXPECT_EQ(made.Capacity(), String::CapacityFor(uint32_t(longText.size())));
    EXPECT_EQ(arena.BlocksStarted(), 0u);
    const std::string fits(StringArena::LongestArenaText, 'q');
    EXPECT_EQ(arena.Make(fits.data(), uint32_t(fits.size())).Length(), fits.size());
    EXPECT_EQ(arena.BlocksStarted(), 1u);
}

TEST(ZelStringArenaTest, BlocksLiveUntilTheArenaLeftThemAndTheirLastStringWent)
{
    const int64_t before = StringArena::LiveBlocks();
    std::vector<String> kept;
    {
        StringArena arena;
        // Enough texts for several blocks.
        for (int i = 0; i < 6000; ++i) {
            const std::string text = "path/number/" + std::to_string(i);
            kept.push_back(arena.Make(text.data(), uint32_t(text.size())));
        }
        EXPECT_GT(arena.BlocksStarted(), 2u);
        // kept holds strings from all of the blocks, so none has been freed yet.
        EXPECT_EQ(StringArena::LiveBlocks() - before, int64_t(arena.BlocksStarted()));
        // Releasing every string of a block the arena still carves from
        // keeps that block.
        kept.clear();
        EXPECT_EQ(StringArena::LiveBlocks() - before, 1);
        for (int i = 0; i < 10; ++i)
            kept.push_back(arena.Make("late", 4));
    }
    // The arena is gone; its strings still read, and keep their block.
    EXPECT_EQ(StringArena::LiveBlocks() - before, 1);
    for (const String& s : kept)
        EXPECT_STREQ(s.Text(), "late");
    // With the arena gone, these strings hold the last references, and releasing them frees the
    // block.
    kept.clear();
    EXPECT_EQ(StringArena::LiveBlocks() - before, 0);
}

TEST(ZelStringArenaTest, StringsAreSharedAndReleasedOnOtherThreads)
{
    const int64_t before = StringArena::LiveBlocks();
    std::vector<String> made;
    {
        // The arena dies before the threads start, so from then on the strings alone keep the
        // blocks alive.
        StringArena arena;
        for (int i = 0; i < 4000; ++i) {
            const std::string text = "asset " + std::to_string(i);
            made.push_back(arena.Make(text.data(), uint32_t(text.size())));
        }
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&made, t] {
            // Each thread copies every string, then releases its share of
            // the originals' copies while others still copy.
            std::vector<String> copies(made.begin(), made.end());
            // Thread t clears copies t, t + 4, t + 8 and so on, 1000 of the 4000; the rest go when
            // its vector is destroyed.
            for (size_t i = size_t(t); i < copies.size(); i += 4)
                copies[i] = String();
        });
    for (std::thread& thread : threads)
        thread.join();
    // After the joins just the originals remain, so a count other than 1 would mean a lost or
    // doubled update.
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i].RefCount(), 1);
    EXPECT_GT(StringArena::LiveBlocks() - before, 0);
    made.clear();
    EXPECT_EQ(StringArena::LiveBlocks() - before, 0);
}

} // namespace
