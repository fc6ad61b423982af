/*
 * Checks how the global asset index answers when one asset replaces another, keeping apart
 * replacements that are merely known and those that are installed. The tests add records and
 * old-to-new pairs, then compare the resolve calls, the reverse lookup, the record flags, the
 * filter services and a round trip through the database file. Index, config loader and service
 * hooks are shared static state, so the fixture resets the first two around each test, and the
 * test that installs the hooks removes them itself.
 */
#include "index/AssetIndex.h"

#include "fileops/KOBFileOperations.h"
#include "filters/KOBFilterServices.h"
#include "index/AssetDatabaseFile.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDGenerator.h"
#include "kuid/KUIDSet.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

namespace {

const KUID kOld(50, 1, 0), kNew(50, 2, 0), kNewer(50, 3, 0);

// Handed back by the loader for whatever record is asked about, so a test must fill it before
// calling SetObsoletedAssets.
TagContainer g_config;

TagContainer LoadConfig(AssetIndexRec&)
{
    return g_config;
}

class Obsoletion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        index.Reset();
        index.StartEmptySettings();
        AssetIndex::SetConfigLoader(&LoadConfig);
    }
    void TearDown() override
    {
        AssetIndex::SetConfigLoader(nullptr);
        g_config = TagContainer();
        index.Reset();
    }
    // A record, installed (enabled, with an original copy) or only listed.
    void Add(const KUID& kuid, bool installed)
    {
        AssetIndexRec record(kuid);
        if (installed)
            record.originalPath = Zel::String("fld:/somewhere|");
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
    }
    KUIDSet Set(std::initializer_list<KUID> kuids)
    {
        KUIDSet set;
        for (const KUID& kuid : kuids)
            set.Insert(kuid);
        return set;
    }

    AssetIndex& index = AssetIndex::Global();
};

TEST_F(Obsoletion, AReplacementWithoutFilesIsOnlyKnown)
{
    Add(kOld, true);
    Add(kNew, false);
    const uint32_t before = AssetIndex::ObsoletionGeneration();
    index.AddObsoletion(kOld, kNew);
    // The counter is static, so it is compared with its earlier value, not with a fixed number.
    EXPECT_NE(AssetIndex::ObsoletionGeneration(), before);
    EXPECT_EQ(index.ResolveObsoletion(kOld), kNew);
    EXPECT_EQ(index.ResolveLocalObsoletion(kOld), kOld);
    EXPECT_EQ(index.InstalledObsoletions().GetCount(), 0u);
    AssetRecordLock old = index.LockRecord(kOld, true);
    old->UpdateObsoleteFlag();
    EXPECT_FALSE(old->cacheFlags & AssetIndexRec::kObsolete);
    // The cached flag is stamped with the generation it was worked out at; a differing stamp would
    // mean the tables have changed since.
    EXPECT_EQ(old->obsoleteGeneration, AssetIndex::ObsoletionGeneration());
    // A newer version is known but not installed.
    EXPECT_FALSE(old->IsUpToDate());
}

TEST_F(Obsoletion, AnInstalledReplacementMakesTheOldAssetObsolete)
{
    Add(kOld, true);
    Add(kNew, true);
    index.AddObsoletion(kOld, kNew);
    EXPECT_EQ(index.ResolveLocalObsoletion(kOld), kNew);
    {
        // The enclosing block ends this lock before the index is changed again below.
        AssetRecordLock old = index.LockRecord(kOld, true);
        old->UpdateObsoleteFlag();
        EXPECT_TRUE(old->cacheFlags & AssetIndexRec::kObsolete);
        // Obsolete and up to date hold together: the newest known replacement, kNew, is installed.
        // Once kNewer is known but not installed, the same question about kOld gives false.
        EXPECT_TRUE(old->IsUpToDate());
    }
    // A still newer, uninstalled version: the chain resolves in one step and
    // the installed answer stays.
    Add(kNewer, false);
    index.AddObsoletion(kNew, kNewer);
    EXPECT_EQ(index.ResolveObsoletion(kOld), kNewer);
    EXPECT_EQ(index.ResolveLocalObsoletion(kOld), kNew);
    AssetRecordLock newRecord = index.LockRecord(kNew, false);
    EXPECT_FALSE(newRecord->IsUpToDate());
    KUIDSet replaced;
    index.GetObsoletedBy(kNewer, replaced);
    EXPECT_TRUE(replaced.Contains(kNew));
    // kOld was never paired with kNewer directly; it is found through kNew.
    EXPECT_TRUE(replaced.Contains(kOld));
    // Searches ask the same tables.
    KOBFilterServices& services = KOBFilterServices::Get();
    EXPECT_EQ(services.ResolveObsoletion(kOld), kNewer);
    EXPECT_EQ(services.GetReplacingAsset(kOld), kNew);
    // Without a replacement this gives null, whereas ResolveObsoletion gives back the KUID it was
    // asked about.
    EXPECT_TRUE(services.GetReplacingAsset(KUID(51, 9, 0)).IsNull());
    EXPECT_FALSE(services.IsUpToDate(kOld));
    // A KUID no table mentions is up to date; the null KUID passes through.
    AssetIndexRec unmentioned(KUID(51, 1, 0));
    EXPECT_TRUE(unmentioned.IsUpToDate());
    EXPECT_TRUE(index.ResolveObsoletion(KUID::Null()).IsNull());
}

TEST_F(Obsoletion, AnAssetsObsoleteTableIsRecordedInBothTables)
{
    Add(KUID(60, 5, 3), true);
    g_config = TagContainer::MakeNew();
    TagContainer table = g_config.GetOrAddSoup(TagContainer::MakeTagName("obsolete-table"));
    // Written without a version, so it is expected back as version 0.
    table.SetString(TagContainer::MakeTagName("0"), "<kuid:61:1>");
    table.SetString(TagContainer::MakeTagName("1"), "<kuid2:60:5:1>"); // its own: dropped, then added as lower version
    AssetRecordLock holder = index.LockRecord(KUID(60, 5, 3), true);
    KUIDSet result;
    index.SetObsoletedAssets(holder, result, nullptr);
    // One entry comes from the table; the other three are the versions below the holder's 3,
    // namely 0, 1 and 2.
    const KUIDSet expected = Set({KUID(61, 1, 0), KUID(60, 5, 0), KUID(60, 5, 1), KUID(60, 5, 2)});
    EXPECT_EQ(result.Size(), expected.Size());
    for (const KUID& kuid : expected) {
        EXPECT_TRUE(result.Contains(kuid)) << kuid.ToString().Text();
        EXPECT_EQ(index.ResolveObsoletion(kuid), KUID(60, 5, 3));
        EXPECT_EQ(index.ResolveLocalObsoletion(kuid), KUID(60, 5, 3));
    }
    // A given list is taken as it stands.
    KUIDSet more;
    const KUIDSet list = Set({KUID(62, 1, 0)});
    index.SetObsoletedAssets(holder, more, &list);
    EXPECT_TRUE(more.Contains(KUID(62, 1, 0)));
    EXPECT_EQ(index.ResolveObsoletion(KUID(62, 1, 0)), KUID(60, 5, 3));
}

TEST_F(Obsoletion, DependantsReachThroughTheFamily)
{
    KOBInstallIndexServices();
    const KUID user(70, 1, 0);
    // The dependency names kOld, yet the query below asks about kNew, which finds the user through
    // the obsoletion pair even though kNew is not installed.
    AssetRelationTable::Dependencies().SetRelations(user, Set({kOld}));
    Add(kNew, false);
    index.AddObsoletion(kOld, kNew);
    KUIDSet dependants;
    AssetRelationTable::Dependencies().GetDependants(kNew, dependants);
    EXPECT_TRUE(dependants.Contains(user));
    // TearDown does not undo these hooks, so they are removed here.
    AssetRelationTable::SetObsoletionLookups(nullptr, nullptr);
    KUIDGenerator::SetServices(nullptr);
    KOBSetBackupCountReader(nullptr);
}

TEST_F(Obsoletion, TheTablesTravelInTheDatabaseFile)
{
    Add(kOld, true);
    Add(kNew, true);
    Add(kNewer, false);
    index.AddObsoletion(kOld, kNew);
    index.AddObsoletion(kNew, kNewer);
    CXStreamDynamicBuffer file;
    ASSERT_TRUE(index.WriteDatabase(file));
    // Writing leaves the position at the end, so reading needs a rewind.
    file.Seek(0, 0);
    // Emptying the index first ensures that the answers below come from the file.
    index.Reset();
    EXPECT_EQ(index.AllKnownObsoletions().GetCount(), 0u);
    ASSERT_TRUE(index.ReadDatabase(file));
    EXPECT_EQ(index.ResolveObsoletion(kOld), kNewer);
    EXPECT_EQ(index.ResolveLocalObsoletion(kOld), kNew);
    index.ClearObsoletionTables();
    EXPECT_EQ(index.ResolveObsoletion(kOld), kOld);
}

} // namespace
