/*
 * Exercises copying an asset between storages and the making and naming of new storages. A copy is
 * prepared in a temporary folder, taken through the texture steps and swapped into the
 * destination, with the old content kept aside until the swap has succeeded. ReplaceableFolder is
 * the destination and can be told to fail at either move; RecordingTextures takes the texture
 * calls and notes them. The fixtures lay out files under the user root and install their own
 * services globally, so TearDown puts the previous ones back.
 */
#include "containers/BCSRawData.h"
#include "copying/KOBAssetStorageFolders.h"
#include "copying/KOBInternalCopyAsset.h"
#include "copying/KOBOperationServices.h"
#include "files/TagFolderAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "AssetDBTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using assetdbtest::DatabaseRoots;
using assetdbtest::ReadFile;
using assetdbtest::RecordingResults;
using assetdbtest::WriteFile;

using assetdbtest::Text;

// The files below a folder, relative, sorted.
std::set<std::string> Files(const std::string& folder)
{
    std::set<std::string> files;
    // A folder that is not there gives an empty set, since the iterator below would throw for it.
    // An empty result therefore does not tell a missing folder from an empty one.
    if (!fs::is_directory(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

// A folder storage with the replacement steps of the storage family: the old
// folder is renamed aside, the new content copied in from the source tree.
class ReplaceableFolder : public TagFolderAccessor
{
public:
    explicit ReplaceableFolder(const std::string& folder) : TagFolderAccessor(CXString(folder.c_str()), CXString()) {}

    bool GetNativePath(CXString& out, const CXString& sub) override
    {
        out = GetFolder();
        if (!sub.IsEmpty())
            out.AppendPathComponent(sub.Text());
        return true;
    }
    // Has three outcomes. With no folder there is nothing to move, and success comes with an empty
    // aside; a requested failure returns before the disk is touched; otherwise the folder is
    // renamed and its new path handed back. RestoreAside and DiscardAside take an empty aside to
    // mean that there was no old content.
    bool MoveAside(CXString& aside) override
    {
        const std::string folder(GetFolder().View());
        aside.Clear();
        if (!fs::exists(folder))
            return true;
        if (failAside)
            return false;
        // A neighbour of the folder, so the rename stays within one directory and leaves the old
        // name free for the new content.
        const std::string target = folder + ".aside";
        fs::rename(folder, target);
        aside = CXString(target.c_str());
        return true;
    }
    // Expects the old folder to be out of the way, as the copy creates it anew. The text in sub is
    // used as a full native path, which fits a source whose own path is "/"; movedFromRoot notes
    // whether that was so, even when a failure was requested.
    bool MoveFrom(HolvarAssetAccessor* source, const CXString& sub) override
    {
        movedFromRoot = KOBAccessorServices::Get().StoragePath(source) == CXString("/");
        if (failMove)
            return false;
        fs::copy(std::string(sub.View()), std::string(GetFolder().View()), fs::copy_options::recursive);
        return true;
    }
    // Partly copied content is removed first, because a rename onto a folder that still has files
    // in it fails.
    bool RestoreAside(const CXString& aside) override
    {
        fs::remove_all(std::string(GetFolder().View()));
        if (!aside.IsEmpty())
            fs::rename(std::string(aside.View()), std::string(GetFolder().View()));
        return true;
    }
    // An empty aside means that nothing was moved, so there is nothing to delete.
    bool DiscardAside(const CXString& aside) override
    {
        if (!aside.IsEmpty())
            fs::remove_all(std::string(aside.View()));
        return true;
    }

    // The first two are set by a test to make a step fail; the last is written by MoveFrom for the
    // test to read.
    bool failAside = false;
    bool failMove = false;
    bool movedFromRoot = false;
};

// Takes the place of the texture tools and notes each call by name, in order. Compiling leaves a
// file in the folder it was given, so a test can tell from the destination whether that folder's
// content arrived. The result returned is whatever the test has set, and the file is written even
// for a failing one.
class RecordingTextures : public KOBOperationServices
{
public:
    void ProcessTextureSources(const CXString&) override { calls.push_back("process"); }
    int32_t CompileTextures(const CXString& folder) override
    {
        calls.push_back("compile");
        WriteFile(std::string(folder.View()) + "/new.texture", "compiled");
        return result;
    }
    void DeleteTextureSources(const CXString&) override { calls.push_back("delete-sources"); }
    std::vector<std::string> calls;
    int32_t result = kAllCompiled;
};

class CopyAssets : public DatabaseRoots
{
protected:
    void SetUp() override
    {
        // The base goes first because the paths below are built on its roots.
        DatabaseRoots::SetUp();
        KOBSetupDatabaseFolders();
        // Install returns the services that were active before. They are kept for TearDown, since
        // textures dies with this fixture and must not stay installed after it.
        m_previous = KOBOperationServices::Install(&textures);
        source = User() + "/src";
        destination = User() + "/local/dst";
        fs::create_directories(source + "/scripts");
        WriteFile(source + "/config.txt",
                  "kuid <kuid:9:1>\nkind \"scenery\"\nname \"Shed\"\nthumbnail \"thumb.jpg\"\n");
        WriteFile(source + "/mesh.im", "mesh");
        // The files separate the cleaning rules: wood has a texture source and a compiled texture,
        // stone only the compiled one; shed has a script and its encrypted form, lone only the
        // encrypted one.
        WriteFile(source + "/wood.texture.txt", "image wood.bmp\n");
        WriteFile(source + "/wood.texture", "old compiled");
        WriteFile(source + "/stone.texture", "compiled, no source");
        WriteFile(source + "/scripts/shed.gs", "script");
        WriteFile(source + "/scripts/shed.gse", "encrypted");
        WriteFile(source + "/scripts/lone.gse", "encrypted alone");
        fs::create_directories(destination);
        // Marks the old content: it must be gone after a successful copy and still be there after
        // a failed one.
        WriteFile(destination + "/previous.txt", "before");
    }
    void TearDown() override { KOBOperationServices::Install(m_previous); }

    // Each call opens the source afresh, while the destination accessor belongs to the fixture, so
    // a test can set its failure switches beforehand and read movedFromRoot afterwards.
    bool Copy(uint32_t options, RecordingResults* results, const TagContainer& extra = TagContainer())
    {
        TagFolderAccessor from(CXString(source.c_str()), CXString());
        return KOBInternalCopyAsset(&from, &to, results, options, extra);
    }
    std::set<std::string> TempLeftovers() const { return Files(User() + "/cache/temp"); }
    // rfind with position 0 can match only at the start, so this asks whether a name begins with
    // "copytempsrc". The temp folder itself has to exist, or the iterator throws.
    bool TempFoldersLeft() const
    {
        for (const auto& entry : fs::directory_iterator(User() + "/cache/temp"))
            if (entry.path().filename().string().rfind("copytempsrc", 0) == 0)
                return true;
        return false;
    }

    RecordingTextures textures;
    std::string source;
    std::string destination;
    // The initialiser runs when the fixture is constructed, ahead of SetUp, so the path is spelled
    // out here; destination is still empty at that moment. Both have to name the same folder.
    ReplaceableFolder to{User() + "/local/dst"};

private:
    KOBOperationServices* m_previous = nullptr;
};

TEST_F(CopyAssets, EachOptionSetWritesTheFilesItAsksFor)
{
    struct Case
    {
        uint32_t options;
        bool nobinarytextures;
        std::set<std::string> files;
        std::vector<std::string> calls;
    };
    // Expected in each row below, whatever its options. stone.texture and lone.gse belong here
    // because they have no source beside them, and removing them would lose the only form there
    // is.
    const std::set<std::string> common{"mesh.im", "wood.texture.txt", "stone.texture", "scripts/shed.gs",
                                       "scripts/lone.gse"};
    auto with = [&](std::initializer_list<const char*> more) {
        std::set<std::string> files = common;
        files.insert(more.begin(), more.end());
        return files;
    };
    // Tracing the plain binary copy: config.txt turns into config.chump, wood.texture goes because
    // wood.texture.txt is there, the compile step adds new.texture, and shed.gse goes because
    // shed.gs lies beside it. In the last row "nobinarytextures" beats the option to keep compiled
    // textures, so wood.texture is missing there too.
    const Case cases[] = {
        // Text form: compiled textures with a source go, nothing compiled.
        {0, false, with({"config.txt", "scripts/shed.gse"}), {}},
        {kKOBCopyTextureSources, false, with({"config.txt", "scripts/shed.gse"}), {"process"}},
        // Binary form: textures compiled, shadowed encrypted scripts removed.
        {kKOBCopyBinaryForm, false, with({"config.chump", "new.texture"}), {"compile"}},
        {kKOBCopyBinaryForm | kKOBCopyTextureSources,
         false,
         with({"config.chump", "new.texture"}),
         {"compile", "delete-sources"}},
        // Compiled textures kept as they are.
        {kKOBCopyBinaryForm | kKOBCopyKeepCompiledTextures,
         false,
         with({"config.chump", "wood.texture", "scripts/shed.gse"}),
         {}},
        {kKOBCopyBinaryForm | kKOBCopyKeepCompiledTextures | kKOBCopyTextureSources,
         false,
         with({"config.chump", "wood.texture", "scripts/shed.gse"}),
         {"process"}},
        // "nobinarytextures": compiled ones removed, nothing compiled, scripts cleaned.
        {kKOBCopyBinaryForm, true, with({"config.chump"}), {}},
        {kKOBCopyKeepCompiledTextures, true, with({"config.txt", "scripts/shed.gse"}), {}},
    };
    for (const Case& c : cases) {
        // Each row starts from the same destination, so no file from the row before can be
        // mistaken for a result.
        fs::remove_all(destination);
        fs::create_directories(destination);
        WriteFile(destination + "/previous.txt", "before");
        textures.calls.clear();
        RecordingResults results;
        const TagContainer extra = c.nobinarytextures ? Text("nobinarytextures 1\n") : TagContainer();
        ASSERT_TRUE(Copy(c.options, &results, extra)) << c.options;
        // The sets are compared whole. previous.txt is in none of them, which shows that old
        // content is replaced and not merged.
        EXPECT_EQ(Files(destination), c.files) << c.options << " " << c.nobinarytextures;
        EXPECT_EQ(textures.calls, c.calls) << c.options << " " << c.nobinarytextures;
        EXPECT_TRUE(results.Entries().empty()) << c.options;
        EXPECT_FALSE(TempFoldersLeft()) << c.options;
        EXPECT_TRUE(to.movedFromRoot);
        // A leftover here would mean that the old content was not discarded after the move.
        EXPECT_FALSE(fs::exists(destination + ".aside"));
    }
    // The source is untouched.
    EXPECT_EQ(ReadFile(source + "/wood.texture"), "old compiled");
    EXPECT_TRUE(fs::exists(source + "/scripts/shed.gse"));
}

TEST_F(CopyAssets, ATextConfigurationDropsARawThumbnailAndTheBinaryOneKeepsIt)
{
    TagContainer config = Text("kuid <kuid:9:1>\nkind \"scenery\"\nname \"Shed\"\n");
    const uint8_t pixels[4] = {1, 2, 3, 4};
    // The thumbnail is a block of raw bytes here and not a file name, which is the difference the
    // two forms of the configuration treat in their own way.
    config.SetRawData(TagContainer::MakeTagName("thumbnail"), BCSRawData::CreateCopy(pixels, sizeof(pixels)));
    TagFolderAccessor from(CXString(source.c_str()), CXString());
    // Removed so that the binary configuration saved next is the only one in the source.
    fs::remove(source + "/config.txt");
    ASSERT_TRUE(config.SaveToFile(&from, CXString("config.chump")));

    ASSERT_TRUE(Copy(0, nullptr));
    TagContainer written;
    ASSERT_TRUE(written.LoadFromFile(&to, CXString("config.txt")));
    EXPECT_FALSE(written.HasTag(TagContainer::MakeTagName("thumbnail")));
    EXPECT_STREQ(written.GetString(TagContainer::MakeTagName("name")).TextOrEmpty(), "Shed");

    // Keeping compiled textures spares the compile step, which has no part in this test. This copy
    // replaces the result of the one before, so config.txt has to be gone afterwards.
    ASSERT_TRUE(Copy(kKOBCopyBinaryForm | kKOBCopyKeepCompiledTextures, nullptr));
    TagContainer binary;
    ASSERT_TRUE(binary.LoadFromFile(&to, CXString("config.chump")));
    EXPECT_TRUE(binary.HasTag(TagContainer::MakeTagName("thumbnail")));
    EXPECT_FALSE(fs::exists(destination + "/config.txt"));

    // A thumbnail naming a file survives the text form.
    WriteFile(source + "/config.txt", "kuid <kuid:9:1>\nname \"Shed\"\nthumbnail \"thumb.jpg\"\n");
    // With the binary configuration gone, the text one just written is the one that gets read.
    fs::remove(source + "/config.chump");
    ASSERT_TRUE(Copy(0, nullptr));
    ASSERT_TRUE(written.LoadFromFile(&to, CXString("config.txt")));
    EXPECT_STREQ(written.GetString(TagContainer::MakeTagName("thumbnail")).TextOrEmpty(), "thumb.jpg");
}

TEST_F(CopyAssets, FailuresLeaveTheDestinationAsItWasAndNoTemporaryFolder)
{
    struct Case
    {
        const char* what;
        uint32_t options;
        int32_t compile;
        bool failAside;
        bool failMove;
        std::string entry;
    };
    // The last column is the message expected in the results; an empty one means that the copy
    // fails without reporting anything, as strict textures do when some are not compiled. The
    // first two rows fail in the texture step, the last two during the swap.
    const Case cases[] = {
        {"compression error", kKOBCopyBinaryForm, KOBOperationServices::kCompressionError, false, false,
         "$kob_internal_copy_err_compression"},
        {"strict textures", kKOBCopyBinaryForm | kKOBCopyStrictTextures, KOBOperationServices::kSomeNotCompiled, false,
         false, ""},
        {"move aside", 0, KOBOperationServices::kAllCompiled, true, false, "$kob_internal_copy_err_rename_archive"},
        {"final move", 0, KOBOperationServices::kAllCompiled, false, true, "$kob_internal_copy_err_rename_file"},
    };
    for (const Case& c : cases) {
        // The result and both switches are set anew for each row, so nothing carries over from the
        // row before.
        textures.result = c.compile;
        to.failAside = c.failAside;
        to.failMove = c.failMove;
        RecordingResults results;
        EXPECT_FALSE(Copy(c.options, &results)) << c.what;
        // The destination is not rebuilt between rows. In the last one the old folder had already
        // been moved aside, so this also shows that it was put back.
        EXPECT_EQ(Files(destination), std::set<std::string>{"previous.txt"}) << c.what;
        EXPECT_FALSE(TempFoldersLeft()) << c.what;
        if (c.entry.empty()) {
            EXPECT_TRUE(results.Entries().empty()) << c.what;
        } else {
            ASSERT_EQ(results.Entries().size(), 1u) << c.what;
            EXPECT_EQ(results.Entries()[0].text, c.entry) << c.what;
        }
    }
    // Without the texture tools nothing is compiled: a strict copy of an
    // asset with texture sources fails, a lenient one goes through.
    KOBOperationServices::Install(nullptr);
    // The last row left failMove on, which would make the lenient copy below fail for the wrong
    // reason.
    to.failAside = to.failMove = false;
    EXPECT_FALSE(Copy(kKOBCopyBinaryForm | kKOBCopyStrictTextures, nullptr));
    EXPECT_TRUE(Copy(kKOBCopyBinaryForm, nullptr));
    KOBOperationServices::Install(&textures);
}

TEST_F(CopyAssets, MissingStoragesAndUnreadableSourcesAreRefused)
{
    {
        // Each null argument has its own block and log, so a line from the first call cannot
        // satisfy the second check.
        LogCapture log;
        EXPECT_FALSE(KOBInternalCopyAsset(nullptr, &to, nullptr, 0, TagContainer()));
        EXPECT_TRUE(assetdbtest::HasLine(log.Take(), "KOBInternalCopyAsset> null src archive"));
    }
    {
        LogCapture log;
        TagFolderAccessor from(CXString(source.c_str()), CXString());
        EXPECT_FALSE(KOBInternalCopyAsset(&from, nullptr, nullptr, 0, TagContainer()));
        EXPECT_TRUE(assetdbtest::HasLine(log.Take(), "KOBInternalCopyAsset> null dst archive"));
    }
    // The accessor itself is there but its folder is not, so the failure comes from reading the
    // source and shows up as a result entry of severity 3.
    TagFolderAccessor missing(CXString((User() + "/nothing-here").c_str()), CXString());
    RecordingResults results;
    EXPECT_FALSE(KOBInternalCopyAsset(&missing, &to, &results, 0, TagContainer()));
    ASSERT_EQ(results.Entries().size(), 1u);
    EXPECT_EQ(results.Entries()[0].text, "$kob_internal_copy_err_import");
    EXPECT_EQ(results.Entries()[0].severity, 3);
    EXPECT_EQ(Files(destination), std::set<std::string>{"previous.txt"});
}

TEST_F(CopyAssets, ConfigurationsComeFromThePackageCacheOrTheFilesInOrder)
{
    TagFolderAccessor from(CXString(source.c_str()), CXString());
    TagContainer config;
    // With true the binary configuration is preferred, but there is no config.chump yet, so the
    // text one is used. Once both exist, true picks the binary one and false the text one.
    ASSERT_TRUE(KOBReadAssetConfig(KUID::Null(), &from, config, true));
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("name")).TextOrEmpty(), "Shed");
    const TagContainer binary = Text("kuid <kuid:9:1>\nname \"Binary shed\"\n");
    ASSERT_TRUE(binary.SaveToFile(&from, CXString("config.chump")));
    ASSERT_TRUE(KOBReadAssetConfig(KUID::Null(), &from, config, true));
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("name")).TextOrEmpty(), "Binary shed");
    ASSERT_TRUE(KOBReadAssetConfig(KUID::Null(), &from, config, false));
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("name")).TextOrEmpty(), "Shed");

    // A storage in a package's content folder reads the package's cache.
    const std::string package = User() + "/packages/pkg";
    // This folder stays empty, so what is read through it has to come from the cache file in the
    // package folder two levels up.
    fs::create_directories(package + "/content/kuid 9 1");
    // The cache files each configuration under its asset's KUID, so a lookup succeeds only with
    // the KUID passed in.
    const TagContainer cache = Text("<kuid:9:1>\n{\n  kuid <kuid:9:1>\n  name \"Cached shed\"\n}\n");
    TagFolderAccessor packageFolder(CXString(package.c_str()), CXString());
    ASSERT_TRUE(cache.SaveToFile(&packageFolder, CXString("config-cache.chump")));
    // Caches outlive a single call, so they are dropped before the new file is looked up, and
    // again at the end so that nothing from this package stays behind.
    AssetIndex::ClearFolderConfigCaches();
    TagFolderAccessor stored(CXString((package + "/content/kuid 9 1").c_str()), CXString());
    ASSERT_TRUE(KOBReadAssetConfig(KUID(9, 1, 0), &stored, config, true));
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("name")).TextOrEmpty(), "Cached shed");
    // Another KUID, or none, is not in the cache and the folder has no files.
    EXPECT_FALSE(KOBReadAssetConfig(KUID(9, 2, 0), &stored, config, true));
    EXPECT_FALSE(KOBReadAssetConfig(KUID::Null(), &stored, config, true));
    AssetIndex::ClearFolderConfigCaches();
}

TEST_F(CopyAssets, EncryptedScriptsGoOnlyWhereTheirSourceLiesBeside)
{
    fs::create_directories(source + "/deep/er");
    WriteFile(source + "/deep/er/a.GS", "source");
    WriteFile(source + "/deep/er/a.gse", "encrypted");
    WriteFile(source + "/deep/b.gse", "encrypted");
    TagFolderAccessor from(CXString(source.c_str()), CXString());
    // Scripts are matched by base name within one folder, ignoring the case of the extension: a.GS
    // shadows a.gse, while b.gse has no source beside it and stays. An empty path starts at the
    // storage's own folder, and a folder that does not exist gives false.
    EXPECT_TRUE(KOBRemoveShadowedEncryptedScripts(&from, CXString()));
    EXPECT_FALSE(fs::exists(source + "/deep/er/a.gse"));
    EXPECT_FALSE(fs::exists(source + "/scripts/shed.gse"));
    EXPECT_TRUE(fs::exists(source + "/deep/b.gse"));
    EXPECT_TRUE(fs::exists(source + "/scripts/lone.gse"));
    EXPECT_TRUE(fs::exists(source + "/deep/er/a.GS"));
    EXPECT_FALSE(KOBRemoveShadowedEncryptedScripts(&from, CXString("no-such-folder")));
}

TEST(StorageNames, HashFoldersFileNamesAndEditFolderNames)
{
    EXPECT_EQ(KOBStorageHashByte(KUID(1, 2, 0)), 0x03);
    // The two numbers are XORed and the result folded onto itself by 16 and then by 8 bits: 0x1234
    // ^ 0x5678 is 0x444C, and 0x4C ^ 0x44 gives 0x08.
    EXPECT_EQ(KOBStorageHashByte(KUID(4660, 22136, 0)), 0x08);
    // -3 enters as 0xFFFFFFFD. With 7 that makes 0xFFFFFFFA, folded by 16 bits 0xFFFF0005, and the
    // low byte ends as 0x05. The version, 127, takes no part.
    EXPECT_EQ(KOBStorageHashByte(KUID(-3, 7, 127)), uint8_t(((0xFFFFFFFDu ^ 7u) ^ ((0xFFFFFFFDu ^ 7u) >> 16)) ^
                                                            (((0xFFFFFFFDu ^ 7u) ^ ((0xFFFFFFFDu ^ 7u) >> 16)) >> 8)));
    // Version 0 gives the "kuid" form without a version, version 3 the "kuid2" form that ends with
    // it.
    EXPECT_EQ(std::string(KOBStorageFileName(KUID(1, 2, 0)).View()), "kuid 1 2.hvarc");
    EXPECT_EQ(std::string(KOBStorageFileName(KUID(1, 2, 3)).View()), "kuid2 1 2 3.hvarc");

    struct Case
    {
        const char* name;
        const char* folder;
    };
    // The limit of 40 covers the whole folder name. "kuid 1 2 " takes 9 characters and leaves 31
    // for the asset name, so the first long one ends in "small sh". Dots and slashes each become
    // an underscore, and an empty name also loses the space after the KUID.
    const Case cases[] = {
        {"Shed", "kuid 1 2 Shed"},
        // Cut to 40 characters, then the trailing spaces go.
        {"A very long name for a small shed by the line", "kuid 1 2 A very long name for a small sh"},
        {"A very long name for a small         shed", "kuid 1 2 A very long name for a small"},
        // Separators and dots from the asset cannot climb out.
        {"../../etc/passwd", "kuid 1 2 ______etc_passwd"},
        {"", "kuid 1 2"},
    };
    for (const Case& c : cases) {
        const CXString folder = KOBEditFolderName(KUID(1, 2, 0), CXString(c.name));
        EXPECT_EQ(std::string(folder.View()), c.folder) << c.name;
        EXPECT_LE(folder.Length(), 40u) << c.name;
    }
}

// Archives of the accessor family, as folders here.
class FolderArchives : public KOBAccessorServices
{
public:
    // Answers a request for an archive with a folder accessor at the container's path plus the
    // archive's name. Nothing here checks that the path exists.
    CXAutoReference<HolvarAssetAccessor> GetArchivedAccessor(HolvarAssetAccessor* container, const CXString& name,
                                                             const CXString& tag) override
    {
        CXString path = KOBAccessorServices::StoragePath(container);
        path.AppendPathComponent(name.Text());
        return CXAutoReference<HolvarAssetAccessor>::Adopt(new TagFolderAccessor(path, tag));
    }
};

class CreateStorages : public DatabaseRoots
{
protected:
    void SetUp() override
    {
        DatabaseRoots::SetUp();
        KOBSetupDatabaseFolders();
        m_previous = KOBAccessorServices::Install(&archives);
    }
    void TearDown() override { KOBAccessorServices::Install(m_previous); }

    FolderArchives archives;

private:
    KOBAccessorServices* m_previous = nullptr;
};

TEST_F(CreateStorages, CopiesGoIntoHashedFoldersAndAreMadeOnce)
{
    // Declared before the record lock, so that the lock is released before the index is destroyed
    // when the test ends.
    AssetIndex index;
    AssetRecordLock record = index.CreateRecord(KUID(4660, 22136, 0), "Shed");
    ASSERT_TRUE(record);
    // Takes away the marks that creating the record may have left, which ties the check further
    // down to the new storage.
    index.TakeDirtyFlags();
    RecordingResults results;
    // Here true asks for the original copy and false, further down, for the local one. The folder
    // hash-08 carries the hash byte of this KUID in hex.
    ASSERT_TRUE(KOBCreateStorageFolder(record, true, &results));
    EXPECT_TRUE(fs::is_directory(User() + "/original/hash-08"));
    EXPECT_EQ(std::string(record->originalPath.Text()), "fld:$(original)/hash-08/kuid 4660 22136.hvarc|");
    EXPECT_EQ(std::string(record->originalRoot.TextOrEmpty()), "!");
    EXPECT_NE(index.GetDirtyFlags() & AssetIndex::kDirtyRecordsAdded, 0u);

    // Asked again, the record has the copy: nothing is touched.
    fs::remove_all(User() + "/original/hash-08");
    // The folder is deleted and the flags are cleared, so a call that did any work would show up
    // as a new folder or a dirty flag.
    index.TakeDirtyFlags();
    EXPECT_TRUE(KOBCreateStorageFolder(record, true, &results));
    EXPECT_FALSE(fs::exists(User() + "/original/hash-08"));
    EXPECT_EQ(index.GetDirtyFlags(), 0u);

    // A local copy whose file is already there is refused.
    fs::create_directories(User() + "/local/hash-08");
    // Occupies the exact name the local copy would take. The call has to refuse, add one message
    // and leave localPath empty, so that a later attempt can still succeed.
    WriteFile(User() + "/local/hash-08/kuid 4660 22136.hvarc", "someone else's");
    EXPECT_FALSE(KOBCreateStorageFolder(record, false, &results));
    ASSERT_EQ(results.Entries().size(), 1u);
    EXPECT_EQ(results.Entries()[0].text, "$kob_asset_create_err_files");
    EXPECT_TRUE(record->localPath.IsEmpty());
    fs::remove(User() + "/local/hash-08/kuid 4660 22136.hvarc");
    EXPECT_TRUE(KOBCreateStorageFolder(record, false, nullptr));
    EXPECT_EQ(std::string(record->localPath.Text()), "!fld:$(local)/hash-08/kuid 4660 22136.hvarc|");
}

TEST_F(CreateStorages, EditFoldersAreNamedAfterTheAssetAndNeverTakeAnother)
{
    AssetIndex index;
    // The slash and the two dots turn into three underscores, so the folder stays directly below
    // editing.
    AssetRecordLock record = index.CreateRecord(KUID(1, 2, 0), "Shed/..");
    ASSERT_TRUE(record);
    ASSERT_TRUE(KOBCreateEditFolder(record));
    EXPECT_TRUE(fs::is_directory(User() + "/editing/kuid 1 2 Shed___"));
    EXPECT_EQ(std::string(record->editFolder.Text()), "!fld:$(editing)/kuid 1 2 Shed___|");
    // Already has one.
    EXPECT_FALSE(KOBCreateEditFolder(record));

    // A taken name gives a unique "edit ..." folder; the localised name wins.
    AssetRecordLock other = index.CreateRecord(KUID(1, 3, 0), "Plain");
    ASSERT_TRUE(other);
    other->localisedName = CXString("Local");
    // Had the plain name been used, "kuid 1 3 Plain" would be free and no other name needed, so
    // the fallback also proves which name was tried.
    fs::create_directories(User() + "/editing/kuid 1 3 Local");
    ASSERT_TRUE(KOBCreateEditFolder(other));
    const std::string made(other->editFolder.Text());
    // Only the beginning can be checked, as the rest of the name is made unique.
    EXPECT_EQ(made.rfind("!fld:$(editing)/edit ", 0), 0u) << made;
    EXPECT_EQ(Files(User() + "/editing/kuid 1 3 Local").size(), 0u);
}

} // namespace
