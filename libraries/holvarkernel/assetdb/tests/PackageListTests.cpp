#include "files/TagFolderAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDSet.h"
#include "packages/KOBPackageFiles.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "AssetDBTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using assetdbtest::DatabaseRoots;
using assetdbtest::WriteFile;

using assetdbtest::Text;

// "patch-0" ... from {from, to} pairs.
std::string PatchList(const std::vector<std::pair<int, int>>& pairs)
{
    std::string text = "version 0\n";
    for (size_t i = 0; i < pairs.size(); ++i)
        text += "patch-" + std::to_string(i) + "\n{\n  patch-from " + std::to_string(pairs[i].first) + "\n  patch-to " +
                std::to_string(pairs[i].second) + "\n}\n";
    return text;
}

TEST(PatchLists, ReceivedListsDifferOnlyByTheirPairs)
{
    struct Case
    {
        std::vector<std::pair<int, int>> kept;
        std::vector<std::pair<int, int>> received;
        bool differs;
    };
    const Case cases[] = {
        {{}, {}, false},
        {{{1, 2}, {2, 3}}, {{2, 3}, {1, 2}}, false},
        {{{1, 2}}, {{1, 2}, {2, 3}}, true},
        {{{1, 2}, {2, 3}}, {{1, 2}}, true},
        {{{1, 2}}, {{1, 4}}, true},
        {{{1, 2}}, {{5, 2}}, true},
        // A later pair with the same "patch-from" replaces the earlier one.
        {{{1, 3}, {2, 3}}, {{1, 2}, {1, 3}}, true},
        {{{1, 3}}, {{1, 2}, {1, 3}}, true},
        {{}, {{1, 1}}, true},
    };
    for (const Case& c : cases) {
        AssetIndex index;
        index.ReadPatchNotices(Text(PatchList(c.kept)));
        EXPECT_EQ(index.PatchListDiffers(Text(PatchList(c.received))), c.differs) << PatchList(c.kept) << "--\n"
                                                                                  << PatchList(c.received);
    }
}

TEST(PatchLists, OnlyANoticeThatChangesSomethingCountsAsApplied)
{
    AssetIndex index;
    EXPECT_FALSE(index.HasAppliedPatches());
    index.ReadPatchNotices(Text(PatchList({{5, 5}})));
    EXPECT_FALSE(index.HasAppliedPatches());
    index.ReadPatchNotices(Text(PatchList({{5, 5}, {5, 6}})));
    EXPECT_TRUE(index.HasAppliedPatches());
    // The list ends at the first missing number.
    index.ReadPatchNotices(Text("version 0\npatch-0\n{\n  patch-from 1\n  patch-to 1\n}\n"
                                "patch-2\n{\n  patch-from 1\n  patch-to 9\n}\n"));
    EXPECT_FALSE(index.HasAppliedPatches());
}

TEST(PatchLists, AReceivedListIsAdoptedOnlyWhenItDiffers)
{
    AssetIndex index;
    index.ReadPatchNotices(Text(PatchList({{1, 2}})));
    index.TakeDirtyFlags();
    EXPECT_FALSE(KOBPatchListReceived(index, Text(PatchList({{1, 2}}))));
    EXPECT_EQ(index.GetDirtyFlags(), 0u);
    EXPECT_TRUE(KOBPatchListReceived(index, Text(PatchList({{1, 2}, {2, 3}}))));
    EXPECT_EQ(index.GetDirtyFlags(), AssetIndex::kDirtyPatchNotices);
    EXPECT_FALSE(index.PatchListDiffers(Text(PatchList({{2, 3}, {1, 2}}))));
    EXPECT_TRUE(index.HasAppliedPatches());
}

class PackageFiles : public DatabaseRoots
{
protected:
    void SetUp() override
    {
        DatabaseRoots::SetUp();
        KOBSetupDatabaseFolders();
        AssetIndex::ClearFolderConfigCaches();
    }
    void TearDown() override { AssetIndex::ClearFolderConfigCaches(); }

    std::string Package(const std::string& name) const { return User() + "/packages/" + name; }

    // An asset folder "<kuid spaced>" in the folder, with its "config.chump".
    static void WriteAssetFolder(const std::string& folder, const KUID& kuid, const std::string& name)
    {
        const std::string path = folder + "/" + kuid.ToSpacedText().Text();
        fs::create_directories(path);
        const TagContainer config =
            Text("kuid " + std::string(kuid.ToString().Text()) + "\nkind \"mesh\"\nname \"" + name + "\"\n");
        TagFolderAccessor accessor(CXString(path.c_str()), CXString());
        ASSERT_TRUE(config.SaveToFile(&accessor, CXString("config.chump")));
    }
};

TEST_F(PackageFiles, AssetListsComeFromTheManifestOrItsTextForm)
{
    fs::create_directories(Package("trains"));
    WriteFile(
        Package("trains") + "/config.txt",
        "assets\n{\n  a\n  {\n    kuid <kuid:10:1>\n  }\n  b\n  {\n    kuid <kuid2:10:2:3>\n  }\n  c\n  {\n  }\n}\n");
    // An empty binary manifest falls back to the text form.
    WriteFile(Package("trains") + "/manifest.chump", "");
    KUIDSet kuids;
    AssetIndex index;
    EXPECT_TRUE(index.ReadPackageAssetList("packages", "trains", kuids));
    EXPECT_EQ(kuids, (KUIDSet{KUID(10, 1, 0), KUID(10, 2, 3), KUID::Null()}));
    EXPECT_TRUE(PackageManifestExists("packages", "trains"));

    // The binary manifest wins when it has children.
    const TagContainer binary = Text("assets\n{\n  a\n  {\n    kuid <kuid:11:1>\n  }\n}\n");
    TagFolderAccessor folder(CXString(Package("trains").c_str()), CXString());
    ASSERT_TRUE(binary.SaveToFile(&folder, CXString("manifest.chump")));
    kuids.Clear();
    EXPECT_TRUE(index.ReadPackageAssetList("packages", "trains", kuids));
    EXPECT_EQ(kuids, (KUIDSet{KUID(11, 1, 0)}));

    // Nothing listed, no manifest, a name that leaves the root.
    fs::create_directories(Package("empty"));
    WriteFile(Package("empty") + "/config.txt", "assets\n{\n}\n");
    WriteFile(User() + "/config.txt", "assets\n{\n  a\n  {\n    kuid <kuid:12:1>\n  }\n}\n");
    for (const char* name : {"empty", "missing", "..", "../packages/trains", ""}) {
        kuids.Clear();
        EXPECT_FALSE(index.ReadPackageAssetList("packages", name, kuids)) << name;
        EXPECT_TRUE(kuids.IsEmpty()) << name;
    }
    EXPECT_FALSE(PackageManifestExists("packages", "missing"));
    EXPECT_FALSE(PackageManifestExists("packages", ".."));
}

TEST_F(PackageFiles, ConfigCacheHoldsEveryAssetFoundAndSaysWhenOneIsMissing)
{
    const std::string content = Package("scenery") + "/content";
    fs::create_directories(content);
    WriteAssetFolder(content, KUID(20, 1, 0), "Tree");
    WriteAssetFolder(content, KUID(20, 2, 4), "Rock");
    const TagContainer manifest = Text("assets\n{\n  a\n  {\n    kuid <kuid:20:1>\n  }\n  b\n  {\n"
                                       "    kuid <kuid2:20:2:4>\n  }\n  c\n  {\n    kuid <kuid:20:3>\n  }\n}\n");
    TagFolderAccessor folder(CXString(content.c_str()), CXString());
    const CXString output((Package("scenery") + "/config-cache.chump").c_str());
    EXPECT_FALSE(WritePackageConfigCache(manifest, &folder, output));
    ASSERT_TRUE(fs::exists(std::string(output.View())));

    TagContainer cache;
    ASSERT_TRUE(AssetIndex::GetFolderConfigCache(CXString(Package("scenery").c_str()), cache));
    EXPECT_EQ(cache.GetTagCount(), 2u);
    EXPECT_STREQ(cache.GetSoup(TagContainer::MakeTagName("<kuid:20:1>"))
                     .GetString(TagContainer::MakeTagName("name"))
                     .TextOrEmpty(),
                 "Tree");
    EXPECT_STREQ(cache.GetSoup(TagContainer::MakeTagName("<kuid2:20:2:4>"))
                     .GetString(TagContainer::MakeTagName("name"))
                     .TextOrEmpty(),
                 "Rock");

    // With the third asset present the cache is complete, and the next read
    // sees the new file rather than the cached one.
    WriteAssetFolder(content, KUID(20, 3, 0), "Hill");
    EXPECT_TRUE(WritePackageConfigCache(manifest, &folder, output));
    ASSERT_TRUE(AssetIndex::GetFolderConfigCache(CXString(Package("scenery").c_str()), cache));
    EXPECT_EQ(cache.GetTagCount(), 3u);

    // A folder without a cache has none; a relative output path is refused.
    EXPECT_FALSE(AssetIndex::GetFolderConfigCache(CXString(content.c_str()), cache));
    LogCapture log;
    EXPECT_FALSE(WritePackageConfigCache(manifest, &folder, CXString("relative/config-cache.chump")));
    EXPECT_TRUE(
        assetdbtest::HasLine(log.Take(), "WritePackageConfigCache> failed to save 'relative/config-cache.chump'"));
}

TEST_F(PackageFiles, AssetStoragesAreFoundByTheKUIDsSpacedText)
{
    const std::string content = Package("found") + "/content";
    WriteAssetFolder(content, KUID(30, 1, 0), "A");
    WriteAssetFolder(content, KUID(-3, 5, 127), "B");
    TagFolderAccessor folder(CXString(content.c_str()), CXString());
    const CXAutoReference<HolvarAssetAccessor> first = FindAssetStorage(&folder, KUID(30, 1, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(std::string(KOBAccessorServices::Get().StoragePath(first.Get()).View()), content + "/kuid 30 1");
    EXPECT_TRUE(FindAssetStorage(&folder, KUID(-3, 5, 127)));
    EXPECT_FALSE(FindAssetStorage(&folder, KUID(30, 1, 1)));
    EXPECT_FALSE(FindAssetStorage(&folder, KUID::Null()));
    EXPECT_FALSE(FindAssetStorage(nullptr, KUID(30, 1, 0)));
}

// Compresses text into a gzip file.
void WriteGzip(const std::string& path, const std::string& text)
{
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, text.data(), unsigned(text.size())), int(text.size()));
    ASSERT_EQ(gzclose(file), Z_OK);
}

class Listing : public PackageFiles
{};

TEST_F(Listing, UnknownAssetsBecomeUninstalledRecordsAndWithdrawnOnesLoseTheirMark)
{
    AssetIndex index;
    // An installed asset and one known only from an earlier listing.
    AssetIndexRec installed(KUID(40, 1, 0));
    installed.name = CXString("Installed name");
    installed.localPath = "!fld:/somewhere|";
    installed.status0 |= AssetIndexRec::kListedNow | AssetIndexRec::kListedOnce;
    ASSERT_TRUE(index.AddOrMergeRecord(installed, nullptr));
    AssetIndexRec listed(KUID(40, 2, 0));
    listed.name = CXString("Old name");
    ASSERT_TRUE(index.AddOrMergeRecord(listed, nullptr));
    index.SortRecords(false);
    index.TakeDirtyFlags();
    fs::create_directories(User() + "/cache/thumbnails");
    WriteFile(User() + "/cache/thumbnails/kuid 40 1.jpg", "jpeg");

    const std::string gz = Temp().Path() + "/listing.gz";
    WriteGzip(gz, "a\n{\n  kuid <kuid:40:1>\n  list \"REM\"\n}\n"
                  "b\n{\n  kuid <kuid:40:2>\n  name \"  New \t  name \"\n  time 1700000000\n  catg \"TR;XX\"\n"
                  "  vers 4.5\n  size 12345\n  prnt <kuid:40:9>\n}\n"
                  "c\n{\n  kuid <kuid2:41:7:2>\n  name \"Fresh\"\n  catg \"NONE\"\n  size 99\n  time 5\n}\n"
                  "d\n{\n  name \"No KUID\"\n}\n");
    ASSERT_TRUE(index.ParseAssetIndexGZIP(CXString(gz.c_str())));

    {
        AssetRecordLock record = index.LockRecord(KUID(40, 1, 0), false);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status0 & AssetIndexRec::kListedNow, 0);
        EXPECT_NE(record->status0 & AssetIndexRec::kListedOnce, 0);
        EXPECT_EQ(std::string(record->name.View()), "Installed name");
    }
    EXPECT_FALSE(fs::exists(User() + "/cache/thumbnails/kuid 40 1.jpg"));
    {
        AssetRecordLock record = index.LockRecord(KUID(40, 2, 0), false);
        ASSERT_TRUE(record);
        EXPECT_EQ(std::string(record->name.View()), "New name");
        EXPECT_NE(std::string(record->SearchTags().View()).find("new"), std::string::npos);
        EXPECT_EQ(std::string(record->kindCodes.View()), "TR;XX");
        EXPECT_FLOAT_EQ(record->build, 4.5f);
        EXPECT_EQ(record->totalSize, 12345);
        EXPECT_EQ(record->previousInstallTime, 1700000000u);
        EXPECT_EQ(record->relatedKUID, KUID(40, 9, 0));
        EXPECT_EQ(record->status0 & (AssetIndexRec::kListedNow | AssetIndexRec::kListedOnce),
                  AssetIndexRec::kListedNow | AssetIndexRec::kListedOnce);
    }
    {
        AssetRecordLock record = index.LockRecord(KUID(41, 7, 2), false);
        ASSERT_TRUE(record);
        EXPECT_FALSE(record->HasStorage());
        EXPECT_EQ(std::string(record->name.View()), "Fresh");
        EXPECT_TRUE(record->kindCodes.IsEmpty());
        EXPECT_EQ(record->totalSize, 99);
        EXPECT_EQ(record->previousInstallTime, 5u);
        EXPECT_TRUE(record->relatedKUID.IsNull());
        EXPECT_NE(record->status0 & AssetIndexRec::kListedNow, 0);
    }
    EXPECT_EQ(index.GetRecordCount(), 3u);
    EXPECT_TRUE(index.IsSortPending());
    EXPECT_NE(index.GetDirtyFlags() & AssetIndex::kDirtyRecordsAdded, 0u);
}

TEST_F(Listing, BrokenCutAndOversizedListingsFailWithoutTouchingTheIndex)
{
    AssetIndex index;
    const std::string entry = "a\n{\n  kuid <kuid:50:1>\n  name \"Asset\"\n}\n";
    std::string big;
    while (big.size() < 70000)
        big += "x" + std::to_string(big.size()) + "\n{\n  kuid <kuid:50:" + std::to_string(big.size() + 2) +
               ">\n  name \"Filler\"\n}\n";
    const std::string whole = Temp().Path() + "/whole.gz";
    WriteGzip(whole, big);
    const std::string raw = assetdbtest::ReadFile(whole);

    const std::string cut = Temp().Path() + "/cut.gz";
    WriteFile(cut, raw.substr(0, raw.size() / 2));
    const std::string corrupt = Temp().Path() + "/corrupt.gz";
    std::string flipped = raw;
    for (size_t i = 20; i < flipped.size() - 8; i += 7)
        flipped[i] = char(flipped[i] ^ 0x5A);
    WriteFile(corrupt, flipped);

    struct Case
    {
        std::string path;
        uint64_t cap;
        std::string line; // a line the log must hold, or ""
    };
    const Case cases[] = {
        {Temp().Path() + "/missing.gz", AssetIndex::kMaxListingBytes,
         "AssetIndex::ParseAssetIndexGZIP> Failed to open file"},
        {cut, AssetIndex::kMaxListingBytes, ""},
        {corrupt, AssetIndex::kMaxListingBytes, ""},
        {whole, 4096, "AssetIndex::ParseAssetIndexGZIP> listing inflates beyond 4096 bytes: " + whole},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(index.ParseAssetIndexGZIP(CXString(c.path.c_str()), c.cap)) << c.path;
        const auto lines = log.Take();
        EXPECT_FALSE(lines.empty()) << c.path;
        if (!c.line.empty()) {
            EXPECT_TRUE(assetdbtest::HasLine(lines, c.line)) << c.path;
        }
        EXPECT_EQ(index.GetRecordCount(), 0u) << c.path;
        EXPECT_EQ(index.GetDirtyFlags(), 0u) << c.path;
    }

    // The whole listing inflates within an exact cap.
    const std::string small = Temp().Path() + "/small.gz";
    WriteGzip(small, entry);
    EXPECT_TRUE(index.ParseAssetIndexGZIP(CXString(small.c_str()), entry.size()));
    EXPECT_TRUE(index.IsKnown(KUID(50, 1, 0)));
}

} // namespace
