/*
 * Checks that author names and listing state travel inside the asset index's database file. The
 * fixture installs a blocks object that links the index to the author cache and the listings, so
 * writing or reading the index also writes or reads those two owners. The tests build the expected
 * bytes by hand, search for them in the written file, then read the file back over different
 * contents. The cache and the installed blocks are shared by the process, so each test clears the
 * one and restores the other.
 */
#include "authors/AuthorNameCache.h"
#include "database/OnlineDatabaseBlocks.h"
#include "index/AssetIndex.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "tessary/KOBTessary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the value's bytes in memory order, which is little-endian only on a little-endian
// machine.
std::string Le32(uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// The length counts the closing null: "ann" gives 4, then a, n, n and 0, eight bytes in all.
std::string Text(const std::string& text)
{
    return Le32(uint32_t(text.size() + 1)) + text + std::string(1, '\0');
}

std::string Serialise(AssetIndex& index)
{
    CXStreamDynamicBuffer stream;
    EXPECT_TRUE(index.WriteDatabase(stream));
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

bool Deserialise(AssetIndex& index, const std::string& bytes)
{
    CXStreamDynamicBuffer stream;
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end, so the stream must go back to the start before it is
    // read.
    stream.Seek(0, 0);
    return index.ReadDatabase(stream);
}

class OnlineDatabaseBlocksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AuthorNameCache::Get().Clear();
        index.StartEmptySettings();
        // Install hands back the blocks that were active before. TearDown puts them back, so the
        // index is not left pointing at a destroyed member.
        previous = AssetDatabaseBlocks::Install(&blocks);
    }
    void TearDown() override
    {
        AssetDatabaseBlocks::Install(previous);
        AuthorNameCache::Get().Clear();
    }
    AssetIndex index;
    KOBTessary listings;
    // Declared after listings because it is built with it.
    OnlineDatabaseBlocks blocks{AuthorNameCache::Get(), listings};
    AssetDatabaseBlocks* previous = nullptr;
};

TEST_F(OnlineDatabaseBlocksTest, AuthorsAndListingStateSurviveTheDatabaseFile)
{
    AuthorNameCache& authors = AuthorNameCache::Get();
    ASSERT_TRUE(authors.AddEntry(77, "Ann Example", 12345));
    ASSERT_TRUE(authors.AddEntry(0, "bo", 99));
    const int64_t stamp = 1700000000;
    const std::string record = Le32(3) + Text("T100") + std::string(reinterpret_cast<const char*>(&stamp), 8) +
                               Le32(2) + Text("https://files.example/l/a.gz") + Text("https://files.example/l/b.gz");
    {
        CXStreamDynamicBuffer stream;
        stream.Write(record.data(), record.size());
        stream.Seek(0, 0);
        ASSERT_TRUE(listings.Read(stream));
    }
    const std::string file = Serialise(index);
    // The record must reappear byte for byte, so the writer uses the same layout that Read
    // accepted.
    EXPECT_NE(file.find(record), std::string::npos);
    EXPECT_NE(file.find(Le32(0) + Le32(2) + Text("ann example") + Le32(77) + Le32(12345)), std::string::npos);

    // What the file holds comes back in place of what the owners hold now.
    authors.Clear();
    // An entry the file does not hold. It must be gone after the read, which shows that reading
    // replaces the cache and does not merge into it.
    ASSERT_TRUE(authors.AddEntry(5, "someone else", 5));
    listings.Reset(false);
    ASSERT_TRUE(Deserialise(index, file));
    int32_t profile = 0;
    std::string name;
    EXPECT_TRUE(authors.GetName(12345, profile, name));
    EXPECT_EQ(name, "ann example");
    EXPECT_EQ(profile, 77);
    EXPECT_EQ(authors.GetUserIdForName("Bo"), 99);
    EXPECT_FALSE(authors.GetName(5, profile, name));
    EXPECT_EQ(listings.Token(), "T100");
    EXPECT_EQ(listings.LastListingTime(), stamp);
    EXPECT_EQ(listings.PendingFiles(),
              (std::vector<std::string>{"https://files.example/l/a.gz", "https://files.example/l/b.gz"}));
    // Reading the record arms a pass.
    EXPECT_TRUE(listings.CheckRequested());
    // Writing again gives identical bytes, so nothing was lost or reordered by the round trip.
    EXPECT_EQ(Serialise(index), file);
}

TEST_F(OnlineDatabaseBlocksTest, ADamagedAuthorBlockLeavesTheCacheEmptyAndTheFileReadable)
{
    AuthorNameCache& authors = AuthorNameCache::Get();
    ASSERT_TRUE(authors.AddEntry(77, "ann", 12345));
    std::string file = Serialise(index);
    // The entry's user id becomes -1, which no stored entry may carry.
    const std::string entry = Text("ann") + Le32(77) + Le32(12345);
    const size_t at = file.find(entry);
    ASSERT_NE(at, std::string::npos);
    // The entry is 8 + 4 + 4 = 16 bytes and the user id is its last four, at offset 12. Replacing
    // four bytes by four keeps the rest of the file in place.
    file.replace(at + entry.size() - 4, 4, Le32(0xFFFFFFFFu));
    ASSERT_TRUE(Deserialise(index, file));
    // Zero also means that the "ann" held in memory before the read is gone: damage empties the
    // cache and does not fall back to the old entries.
    EXPECT_EQ(authors.EntryCount(), 0u);
}

} // namespace
