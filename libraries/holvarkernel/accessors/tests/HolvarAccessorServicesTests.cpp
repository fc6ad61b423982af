/*
 * Runs index records and the installed accessor services against real folders and archives under
 * temporary directories. The fixture swaps a HolvarAccessorServices into the database before a
 * test and puts the previous one back afterwards, so records that hold nothing but location texts
 * can open live storage. The tests go from text to accessor and back to text, then on to listing,
 * sizing and the change signature that Refresh stores. The refresh test also works on the
 * process-wide index and dependency table, which it has to leave empty.
 */
#include "storage/HolvarAccessorServices.h"

#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "storage/HolvarAssetAccessorArchived.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include "AccessorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace accessortest;

// The real accessors installed into the database for one test.
class InstalledServices : public ::testing::Test
{
protected:
    // Install hands back the services that were active before, and TearDown needs that pointer to
    // restore them. Without the restore, the database would keep pointing at m_services after the
    // fixture is destroyed.
    void SetUp() override { m_previous = KOBAccessorServices::Install(&m_services); }
    void TearDown() override { KOBAccessorServices::Install(m_previous); }

private:
    HolvarAccessorServices m_services;
    KOBAccessorServices* m_previous = nullptr;
};

// An asset folder packed into "<store>/asset.hvarc".
void PackArchive(const vosktest::TempFolder& temp)
{
    // A failed ASSERT_TRUE in this helper returns from the helper alone, so the calling test
    // carries on and fails at its own checks.
    WriteFile(temp / "source/config.txt", "kind scenery\n");
    WriteFile(temp / "source/art/mesh.im", "MESH");
    auto store = Folder(temp / "store");
    store->PrepareStorage();
    auto archive = GetArchivedAccessor(store.Get(), CXString("asset.hvarc"), CXString());
    // The source is named by its absolute path, so the accessor it is read through is rooted at
    // "/".
    auto root = Folder("/");
    ASSERT_TRUE(archive->MoveFrom(root.Get(), CXString((temp / "source").c_str())));
}

TEST_F(InstalledServices, RecordsOpenTheRealFolderAccessor)
{
    vosktest::TempFolder temp("vosk-record-storage");
    WriteFile(temp / "asset/config.txt", "kind scenery\n");
    // A folder location is "fld:", the path, "|" and a label. The local and edit texts carry a "!"
    // in front of it, while the original storage keeps the "!" apart in originalRoot.
    const std::string location = "fld:" + (temp / "asset") + "|label";
    AssetIndexRec record(KUID(10, 20, 0));
    record.localPath = Zel::String(("!" + location).c_str());
    record.editFolder = Zel::String(("!" + location).c_str());
    record.originalPath = Zel::String(location.c_str());
    record.originalRoot = Zel::PString("!");
    for (const CXAutoReference<HolvarAssetAccessor>& storage :
         {record.OpenLocalStorage(), record.OpenEditFolderStorage(), record.OpenOriginalStorage()}) {
        ASSERT_TRUE(storage);
        // The cast proves that the installed services built the accessor, and it gives access to
        // the folder path and label.
        auto* folder = dynamic_cast<HolvarAssetAccessorFolder*>(storage.Get());
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(std::string(folder->GetFolderPath().Text()), temp / "asset");
        EXPECT_EQ(std::string(folder->GetLabel().Text()), "label");
        EXPECT_EQ(ReadAll(*storage, "config.txt"), "kind scenery\n");
    }
    // Storing the accessor back gives the same location text.
    auto storage = record.OpenLocalStorage();
    AssetIndexRec other(KUID(10, 21, 0));
    other.SetLocalStorage(storage.Get());
    EXPECT_STREQ(other.localPath.Text(), ("!" + location).c_str());
    EXPECT_EQ(std::string(KOBDescribeAccessor(storage.Get()).Text()), "HolvarAssetAccessor{" + location + "}");
}

TEST_F(InstalledServices, RecordsOpenTheSharedArchiveAccessor)
{
    vosktest::TempFolder temp("vosk-record-archive");
    PackArchive(temp);
    // The parent's location is nested in the archive's: "fld:<store>|" with an empty label, then
    // "|", the archive's path in the parent, "|" and the archive's own empty label.
    const std::string location = "arc:fld:" + (temp / "store") + "||asset.hvarc|";
    AssetIndexRec record(KUID(10, 22, 0));
    record.localPath = Zel::String(("!" + location).c_str());
    auto storage = record.OpenLocalStorage();
    ASSERT_TRUE(storage);
    ASSERT_NE(dynamic_cast<HolvarAssetAccessorArchived*>(storage.Get()), nullptr);
    EXPECT_EQ(ReadAll(*storage, "art/mesh.im"), "MESH");
    // One live accessor per archive.
    EXPECT_EQ(record.OpenLocalStorage().Get(), storage.Get());

    KOBAccessorServices& services = KOBAccessorServices::Get();
    EXPECT_EQ(std::string(services.LocationString(storage.Get()).Text()), location);
    EXPECT_EQ(std::string(services.StoragePath(storage.Get()).Text()), temp / "store/asset.hvarc");
    std::vector<CXString> entries;
    ASSERT_TRUE(services.ListFolder(storage.Get(), CXString(), entries));
    // The listing goes one level deep: mesh.im shows up through its folder "art" and not as an
    // entry of its own.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].Text(), "art");
    EXPECT_STREQ(entries[1].Text(), "config.txt");
    EXPECT_TRUE(services.IsFolder(storage.Get(), CXString("art")));
    EXPECT_FALSE(services.IsFolder(storage.Get(), CXString("config.txt")));
    // An archive is sized as its file, not walked as a folder.
    auto store = KOBGetAccessorFromLocation(CXString(("fld:" + (temp / "store") + "|").c_str()));
    ASSERT_NE(dynamic_cast<HolvarAssetAccessorFolder*>(store.Get()), nullptr);
    EXPECT_FALSE(services.IsFolder(store.Get(), CXString("asset.hvarc")));
    EXPECT_GT(KOBGetAssetStorageSize(store.Get(), CXString()), 0);
}

TEST_F(InstalledServices, RefreshReadsDependenciesAndSignsTheFiles)
{
    vosktest::TempFolder temp("vosk-record-refresh");
    WriteFile(temp / "asset/config.txt", "kind scenery\n");
    const KUID kuid(90, 1, 0);
    // The index is shared by the whole process, so records left by other tests are dropped first,
    // and this test's records and relations are cleared at the end.
    AssetIndex& index = AssetIndex::Global();
    index.Reset();
    index.StartEmptySettings();
    AssetIndexRec scanned(kuid);
    scanned.localPath = Zel::String(("!fld:" + (temp / "asset") + "|").c_str());
    ASSERT_TRUE(index.AddOrMergeRecord(scanned, nullptr));
    TagContainer config = TagContainer::MakeNew();
    config.SetString(TagContainer::MakeTagName("kuid"), "<kuid:90:1>");
    // Refresh has to find this reference in the config. The text has no third number, and it is
    // expected in the table as KUID(90, 7, 0).
    config.SetString(TagContainer::MakeTagName("mesh-asset"), "<kuid:90:7>");
    uint32_t first = 0;
    {
        // The block ends the lock's lifetime before the record is locked again below.
        AssetRecordLock holder = index.LockRecord(kuid, true);
        holder->Refresh(true, holder, &config);
    }
    {
        AssetRecordLock holder = index.LockRecord(kuid, true);
        // Read before the second Refresh, so that the check after the block compares two runs over
        // unchanged files.
        first = holder->changeSignature;
        EXPECT_NE(first, 0u);
        holder->Refresh(true, holder, &config);
    }
    EXPECT_EQ(index.LockRecord(kuid, false)->changeSignature, first) << "same files, same signature";
    KUIDSet dependencies;
    AssetRelationTable::Dependencies().GetForward(kuid, dependencies);
    EXPECT_TRUE(dependencies.Contains(KUID(90, 7, 0)));
    // A changed file changes the signature.
    WriteFile(temp / "asset/extra.txt", "more");
    {
        AssetRecordLock holder = index.LockRecord(kuid, true);
        holder->Refresh(true, holder, &config);
    }
    EXPECT_NE(index.LockRecord(kuid, false)->changeSignature, first);
    AssetRelationTable::Dependencies().Clear();
    index.Reset();
}

TEST_F(InstalledServices, UnresolvedLocationsOpenNothing)
{
    // Three texts that lead nowhere: none at all, an archive whose parent location is empty, and a
    // folder given by a relative path. Each must yield an empty reference.
    AssetIndexRec record(KUID(10, 23, 0));
    EXPECT_FALSE(record.OpenLocalStorage());
    record.localPath = Zel::String("!arc:|nothing.hvarc|");
    EXPECT_FALSE(record.OpenLocalStorage());
    record.localPath = Zel::String("!fld:relative/folder|");
    EXPECT_FALSE(record.OpenLocalStorage());
}

} // namespace
