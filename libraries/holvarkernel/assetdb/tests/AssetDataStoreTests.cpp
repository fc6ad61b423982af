/*
 * Checks the store of per-asset data containers, found by KUID and key, through the global store
 * and the global index. The fixture resets the index around each test and puts in a fake test for
 * modified assets, which answers from one flag the test flips. Tests set and get containers, then
 * take the index's dirty flags to see whether the store marked itself for writing. The last ones
 * pass the store through its stream block and through the whole database file.
 */
#include "index/AssetDataStore.h"

#include "index/AssetDatabaseFile.h"
#include "index/AssetIndex.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The answer of FakeModified for every KUID; SetUp puts it back to false.
std::atomic<bool> g_modified{false};

bool FakeModified(const KUID&)
{
    return g_modified.load();
}

Zel::PString N(const char* name)
{
    return TagContainer::MakeTagName(name);
}

TagContainer Data(int32_t value)
{
    TagContainer data = TagContainer::MakeNew();
    data.SetInt(N("value"), value);
    return data;
}

class AssetDataStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        AssetDataStore::SetModifiedTest(&FakeModified);
        g_modified = false;
        // Taken last, so marks left by the reset and the empty settings do not count as the test's
        // own.
        AssetIndex::Global().TakeDirtyFlags();
    }
    void TearDown() override
    {
        // The hook is static and would outlive the test, so it is taken out again.
        AssetDataStore::SetModifiedTest(nullptr);
        AssetIndex::Global().Reset();
    }
    // Taking empties the flags, so each call reports only what was marked since the one before.
    bool TakeMarked() { return AssetIndex::Global().TakeDirtyFlags() & AssetIndex::kDirtyAssetData; }

    AssetDataStore& store = AssetDataStore::Global();
    const KUID kuid{77, 1, 0};
};

TEST_F(AssetDataStoreTest, KeysIgnoreCaseAndSharedContainersMarkOnlyChanges)
{
    TagContainer settings = Data(3);
    store.Set(kuid, "Railyard-Rule.Settings", settings);
    EXPECT_TRUE(TakeMarked());
    TagContainer found = store.Get(kuid, "railyard-rule.settings");
    ASSERT_FALSE(found.IsNull());
    EXPECT_EQ(found.GetInt(N("value"), 0), 3);
    // Shared, not copied: a change through one handle shows in the other.
    settings.SetInt(N("value"), 4);
    EXPECT_EQ(store.Get(kuid, "RAILYARD-RULE.SETTINGS").GetInt(N("value"), 0), 4);
    EXPECT_FALSE(TakeMarked()) << "Get marks nothing";
    // The stored value went from 3 to 4 through the shared handle, so this separate container has
    // equal content. It is the content that is compared, not the handle.
    store.Set(kuid, "railyard-rule.settings", Data(4));
    EXPECT_FALSE(TakeMarked()) << "an equal container changes nothing";
    store.Set(kuid, "railyard-rule.settings", Data(5));
    EXPECT_TRUE(TakeMarked());
    EXPECT_TRUE(store.Get(kuid, "other").IsNull());
    EXPECT_TRUE(store.Get(KUID(77, 2, 0), "railyard-rule.settings").IsNull());
}

// An empty and a null key are both ignored without a mark, and the look-up with an empty key makes
// no entry either.
TEST_F(AssetDataStoreTest, AnEmptyKeyMakesNoEntry)
{
    store.Set(kuid, "", Data(1));
    store.Set(kuid, nullptr, Data(1));
    EXPECT_TRUE(store.Get(kuid, "").IsNull());
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_FALSE(TakeMarked());
}

TEST_F(AssetDataStoreTest, DataOfAModifiedCopyGoesWhenTheCopyDoes)
{
    // The entry is made while the asset counts as modified. The data is dropped at the first Get
    // after the flag has gone back, with no call in between to announce it.
    g_modified = true;
    store.Set(kuid, "script.local", Data(8));
    EXPECT_EQ(store.Get(kuid, "script.local").GetInt(N("value"), 0), 8);
    TakeMarked();
    g_modified = false;
    EXPECT_TRUE(store.Get(kuid, "script.local").IsNull());
    // The entry starts again, not modified: data set now stays.
    store.Set(kuid, "script.local", Data(9));
    EXPECT_TRUE(TakeMarked());
    EXPECT_EQ(store.Get(kuid, "script.local").GetInt(N("value"), 0), 9);
    g_modified = true;
    EXPECT_EQ(store.Get(kuid, "script.local").GetInt(N("value"), 0), 9) << "becoming modified keeps the data";
}

TEST_F(AssetDataStoreTest, TheFileBlockKeepsEntriesWithData)
{
    store.Set(kuid, "a", Data(1));
    store.Set(KUID(77, 3, 0), "b", Data(2));
    (void)store.Get(KUID(77, 4, 0), "nothing"); // an entry with only its flag
    CXStreamDynamicBuffer stream;
    store.Write(stream);
    stream.Seek(0, 0);
    store.Clear();
    ASSERT_TRUE(store.Read(stream));
    EXPECT_EQ(stream.GetBytesLeft(), 0u);
    // Two entries with data and the one the Get for 77:4 made. The zero bytes left show that the
    // read consumed exactly what was written.
    EXPECT_EQ(store.GetCount(), 3u);
    EXPECT_EQ(store.Get(KUID(77, 3, 0), "b").GetInt(N("value"), 0), 2);

    // An empty entry is written but not read back.
    CXStreamDynamicBuffer empty;
    // A block made by hand: the version byte, the entry count, then per entry its KUID and
    // container image. This image is only a 16-byte header.
    empty.WriteByte(0);
    StreamWriteInt32(empty, 1);
    WriteKUIDToStream(empty, kuid);
    const uint8_t image[16] = {'B', 'C', 'S', '$'};
    empty.Write(image, sizeof image);
    empty.Seek(0, 0);
    ASSERT_TRUE(store.Read(empty));
    EXPECT_EQ(store.GetCount(), 0u);

    // Another version, or an image longer than the block, fails and leaves nothing.
    for (const uint8_t version : {uint8_t(1), uint8_t(0)}) {
        CXStreamDynamicBuffer bad;
        bad.WriteByte(version);
        StreamWriteInt32(bad, 1);
        WriteKUIDToStream(bad, kuid);
        uint8_t cut[16] = {'B', 'C', 'S', '$'};
        // Nothing follows the 16 bytes, so a length of 200 runs past the block. Version 0 was
        // accepted above, so in that pass it is this length that fails the read.
        cut[12] = 200;
        bad.Write(cut, sizeof cut);
        bad.Seek(0, 0);
        EXPECT_FALSE(store.Read(bad)) << int(version);
        EXPECT_EQ(store.GetCount(), 0u);
    }
}

TEST_F(AssetDataStoreTest, TheDatabaseFileCarriesTheStore)
{
    store.Set(kuid, "railyard-rule.settings", Data(6));
    CXStreamDynamicBuffer file;
    ASSERT_TRUE(AssetIndex::Global().WriteDatabase(file));
    file.Seek(0, 0);
    AssetIndex::Global().Reset();
    // The store is empty before the read, so the 6 below can only have come from the file.
    EXPECT_EQ(store.GetCount(), 0u) << "the index's reset empties the store";
    ASSERT_TRUE(AssetIndex::Global().ReadDatabase(file));
    EXPECT_EQ(store.Get(kuid, "railyard-rule.settings").GetInt(N("value"), 0), 6);
}

} // namespace
