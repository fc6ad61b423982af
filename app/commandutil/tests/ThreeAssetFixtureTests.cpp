/*
 * Checks the database fixture that the other command tests build on, once with its three assets
 * installed and once left empty. What the asset functions report is compared with the fixture's
 * table and its source files. ReadAssetFile reads through an asset handle and ReadSourceFile
 * straight from disk, so the two views of one file can be set side by side.
 */
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDSet.h"
#include "streams/CXStream.h"

#include "ThreeAssetFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Failures come back as the texts "(not open)" and "(missing)", so a comparison shows which step
// failed. At most 4096 bytes are read; a longer file would be cut off there.
std::string ReadAssetFile(const KUID& kuid, const char* name)
{
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, 0, nullptr))
        return "(not open)";
    const CXAutoReference<HolvarAssetAccessor> storage = handle.GetAccessor();
    std::unique_ptr<CXStream> stream = storage ? storage->OpenForReading(CXString(name), 0) : nullptr;
    if (!stream)
        return "(missing)";
    std::string text(4096, '\0');
    text.resize(size_t(stream->ReadBytes(text.data(), text.size())));
    return text;
}

// A file that cannot be opened gives an empty string, which differs from both failure texts of
// ReadAssetFile.
std::string ReadSourceFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ThreeAssetFixture, InstallsTheThreeFoldersAsLocalAssetsWithTheirFilesAndDependencies)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 3u);
    for (const vosktest::FixtureAsset& asset : vosktest::ThreeAssets()) {
        SCOPED_TRACE(asset.folder);
        KOBAssetInfo info;
        ASSERT_TRUE(KOBGetAssetInfo(asset.kuid, info, kKOBInfoName));
        EXPECT_EQ(std::string(info.name.View()), asset.name);
        EXPECT_TRUE(info.IsLocal());
        EXPECT_TRUE(info.IsLocallyModified());
        EXPECT_FALSE(KOBIsAssetOpenForEdit(asset.kuid));
        EXPECT_EQ(vosktest::ReadFixtureKUID(vosktest::ThreeAssetSourceFolder() + "/" + asset.folder), asset.kuid);
        const TagContainer config = KOBGetAssetConfig(asset.kuid);
        // The configuration is still readable through the database although the next check finds
        // no config.txt among the files.
        EXPECT_EQ(config.GetAsKUID(TagContainer::MakeTagName("kuid"), KUID::Null()), asset.kuid);
        EXPECT_EQ(ReadAssetFile(asset.kuid, "config.txt"), "(missing)"); // committed in the binary form
    }
    EXPECT_EQ(ReadAssetFile(KUID(400, 101, 0), "notes.txt"),
              ReadSourceFile(vosktest::ThreeAssetSourceFolder() + "/shed/notes.txt"));
    // The literal text also pins the fixture's source file, which the comparison above would let
    // change.
    EXPECT_EQ(ReadAssetFile(KUID(400, 101, 0), "notes.txt"), "A shed for the tests.\n");
    KUIDSet dependencies;
    ASSERT_TRUE(KOBGetAssetDependencies(KUID(400, 102, 1), dependencies));
    EXPECT_EQ(dependencies.Size(), 1u);
    EXPECT_TRUE(dependencies.Contains(KUID(400, 101, 0)));
    // The copy the database was filled from lies outside the user folder.
    EXPECT_TRUE(std::filesystem::exists(database.Source() + "/shed/notes.txt"));
    // npos from a search at position 0 means that the source path does not begin with the user
    // folder.
    EXPECT_EQ(database.Source().rfind(database.User(), 0), std::string::npos);
}

TEST(ThreeAssetFixture, WithoutInstallingTheDatabaseIsOpenAndEmpty)
{
    vosktest::ThreeAssetDatabase database(false);
    ASSERT_TRUE(database.Ready());
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 0u);
    // The source copy is made even when nothing is installed, so a test can install from it by
    // itself.
    EXPECT_TRUE(std::filesystem::exists(database.Source() + "/faulty/config.txt"));
    EXPECT_EQ(vosktest::ReadFixtureKUID(database.Source() + "/platform"), KUID(400, 102, 1));
    EXPECT_TRUE(vosktest::ReadFixtureKUID(database.Source() + "/nothing-here").IsNull());
}
