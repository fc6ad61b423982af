/*
 * Copies an asset folder into an archive and into another folder, using the real accessors on a
 * temporary database. The fixture lays out the install and user folders, points the data paths at
 * them and installs the accessor services for the length of each test. The tests then copy from
 * the editing folder over a local storage and check both the new content and what is left around
 * it. A copy must replace the old content whole and leave no temporary item behind.
 */
#include "copying/KOBAssetStorageFolders.h"
#include "copying/KOBInternalCopyAsset.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "paths/ZelDataPaths.h"
#include "storage/HolvarAccessorServices.h"
#include "storage/HolvarAssetAccessorArchived.h"
#include "storage/HolvarStorageServices.h"

#include "AccessorTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace accessortest;
namespace fs = std::filesystem;

// A database in a temporary tree with the real accessors installed.
class CopyIntoArchives : public ::testing::Test
{
protected:
    // The order matters: the folders and the override file must be on disk before the data paths
    // are set up from them, and the database folders are set up after those paths are known.
    void SetUp() override
    {
        fs::create_directories(m_temp / "install/Resources/builtin");
        fs::create_directories(m_temp / "user");
        WriteFile(m_temp / "install/override-data-path.txt", m_temp / "user");
        ASSERT_TRUE(Zel::SetupDataPaths(CXString((m_temp / "install").c_str())));
        KOBSetupDatabaseFolders();
        m_previous = KOBAccessorServices::Install(&m_services);
    }
    // Puts the earlier services back while m_services still exists, since the fixture's members
    // are destroyed only after TearDown.
    void TearDown() override { KOBAccessorServices::Install(m_previous); }

    std::string User() const { return m_temp / "user"; }

    // Lists the files of a storage at all depths, by calling itself for each folder. ListFolder
    // gives paths counted from the storage's root, so an entry can be passed straight back in. A
    // folder is not listed itself, so an empty one leaves no trace, and a failed listing looks the
    // same as an empty storage.
    std::vector<std::string> Entries(HolvarAssetAccessor* storage, const CXString& sub = CXString())
    {
        std::vector<std::string> names;
        std::vector<CXString> entries;
        if (!KOBAccessorServices::Get().ListFolder(storage, sub, entries))
            return names;
        for (const CXString& entry : entries) {
            if (KOBAccessorServices::Get().IsFolder(storage, entry)) {
                for (const std::string& inner : Entries(storage, entry))
                    names.push_back(inner);
            } else {
                names.push_back(std::string(entry.View()));
            }
        }
        return names;
    }

    vosktest::TempFolder m_temp{"vosk-copy-archive"};

private:
    HolvarAccessorServices m_services;
    KOBAccessorServices* m_previous = nullptr;
};

TEST_F(CopyIntoArchives, AFolderAssetBecomesTheRecordsArchiveAndIsReplacedWhole)
{
    WriteFile(User() + "/editing/shed/config.txt", "kuid <kuid:1:2>\nkind \"scenery\"\nname \"Shed\"\n");
    WriteFile(User() + "/editing/shed/art/mesh.im", "MESH");
    WriteFile(User() + "/editing/shed/old.txt", "first");
    auto source = Folder(User() + "/editing/shed");

    AssetIndex index;
    AssetRecordLock record = index.CreateRecord(KUID(1, 2, 0), "Shed");
    ASSERT_TRUE(record);
    // Gives the record its local path, which OpenLocalStorage below depends on. The cast then
    // confirms that the path opens as an archive and not as a plain folder.
    ASSERT_TRUE(KOBCreateStorageFolder(record, false, nullptr));
    EXPECT_EQ(std::string(record->localPath.Text()), "!arc:fld:$(local)/hash-03||kuid 1 2.hvarc|");
    const CXAutoReference<HolvarAssetAccessor> archive = record->OpenLocalStorage();
    ASSERT_NE(dynamic_cast<HolvarAssetAccessorArchived*>(archive.Get()), nullptr);

    // With the binary form the configuration arrives as config.chump. The second copy passes no
    // flags, and the same file arrives as config.txt.
    ASSERT_TRUE(KOBInternalCopyAsset(source.Get(), archive.Get(), nullptr,
                                     kKOBCopyBinaryForm | kKOBCopyKeepCompiledTextures, TagContainer()));
    EXPECT_EQ(Entries(archive.Get()), (std::vector<std::string>{"art/mesh.im", "config.chump", "old.txt"}));
    EXPECT_EQ(ReadAll(*archive, "art/mesh.im"), "MESH");
    TagContainer config;
    // Checks that the binary configuration can be read back, not merely that a file of that name
    // exists.
    ASSERT_TRUE(KOBReadAssetConfig(KUID::Null(), archive.Get(), config, true));
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("name")).TextOrEmpty(), "Shed");

    // The second copy replaces the whole content: no file of the first stays,
    // and nothing is left beside the archive or in the temporary folder.
    fs::remove(User() + "/editing/shed/old.txt");
    WriteFile(User() + "/editing/shed/new.txt", "second");
    ASSERT_TRUE(KOBInternalCopyAsset(source.Get(), archive.Get(), nullptr, 0, TagContainer()));
    EXPECT_EQ(Entries(archive.Get()), (std::vector<std::string>{"art/mesh.im", "config.txt", "new.txt"}));
    EXPECT_EQ(ReadAll(*archive, "new.txt"), "second");
    // Looks at the real folder on disk, where the archive is a single file. Anything else here
    // would be a leftover of the replacement.
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(User() + "/local/hash-03"))
        beside.insert(entry.path().filename().string());
    EXPECT_EQ(beside, std::set<std::string>{"kuid 1 2.hvarc"});
    // With a start position of 0, rfind can match only at the beginning of the name. A result
    // other than 0 therefore means that the name does not start with this prefix.
    for (const auto& entry : fs::directory_iterator(User() + "/cache/temp"))
        EXPECT_NE(entry.path().filename().string().rfind("copytempsrc", 0), 0u) << entry.path();
}

// Storage services that record every move they are asked for.
class RecordingStorage : public HolvarStorageServices
{
public:
    bool Rename(const CXString& source, const CXString& destination) override
    {
        // Noted before the move is tried, so a move that fails is recorded too.
        moved.push_back(std::string(source.View()));
        return HolvarStorageServices::Rename(source, destination);
    }
    std::vector<std::string> moved;
};

TEST_F(CopyIntoArchives, AFolderStorageIsSwappedWithItsNewContentInOneStep)
{
    WriteFile(User() + "/editing/shed/config.txt", "kuid <kuid:1:3>\nkind \"scenery\"\nname \"Shed\"\n");
    WriteFile(User() + "/editing/shed/new.txt", "new");
    // The storage starts with an asset of the same kuid, and old.txt exists only here, so its
    // absence afterwards shows that the folder was replaced and not merged.
    WriteFile(User() + "/local/shed/config.txt", "kuid <kuid:1:3>\nkind \"scenery\"\nname \"Old\"\n");
    WriteFile(User() + "/local/shed/old.txt", "old");
    auto source = Folder(User() + "/editing/shed");
    auto destination = Folder(User() + "/local/shed");

    RecordingStorage storage;
    HolvarStorageServices* previous = HolvarStorageServices::Install(&storage);
    const bool copied = KOBInternalCopyAsset(source.Get(), destination.Get(), nullptr, 0, TagContainer());
    // Reinstated before the result is checked. A failed assertion leaves the test at once, and the
    // installed pointer would then refer to a local object that is gone.
    HolvarStorageServices::Install(previous);
    ASSERT_TRUE(copied);

    // The old folder was never moved aside, so no moment left the asset
    // without a folder; its contents went with the temporary folder.
    for (const std::string& path : storage.moved)
        EXPECT_NE(path, User() + "/local/shed");
    EXPECT_EQ(ReadFile(User() + "/local/shed/new.txt"), "new");
    EXPECT_FALSE(fs::exists(User() + "/local/shed/old.txt"));
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(User() + "/local"))
        beside.insert(entry.path().filename().string());
    // The swap must leave just the asset's folder here, with no renamed or half-written copy next
    // to it.
    EXPECT_EQ(beside, std::set<std::string>{"shed"});
    for (const auto& entry : fs::directory_iterator(User() + "/cache/temp"))
        EXPECT_NE(entry.path().filename().string().rfind("copytempsrc", 0), 0u) << entry.path();
}

} // namespace
