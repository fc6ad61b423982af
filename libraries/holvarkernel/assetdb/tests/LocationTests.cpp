/*
 * Exercises the text form of asset locations and the accessors made from it, against real folders
 * below the roots that the fixture provides. Location strings are parsed into folder accessors,
 * written back, and refused when a root form would climb out of its folder. Archive locations go
 * through a replaceable service table, which a fake fills for one test. The later tests use small
 * stream and accessor doubles to watch how files are copied, then check storage sizes and package
 * roots.
 */
#include "folders/KOBLocation.h"

#include "files/TagFolderAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "streams/CXStream.h"

#include "AssetDBTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <map>
#include <string>

namespace {

using assetdbtest::DatabaseRoots;
namespace fs = std::filesystem;

std::string S(const CXString& s)
{
    return std::string(s.View());
}

CXString C(const std::string& s)
{
    return CXString(s.c_str());
}

// Gives null both for an empty reference and for an accessor of another type, so one check covers
// both. The pointer is borrowed: it is good only while some reference still holds the accessor.
TagFolderAccessor* Folder(const CXAutoReference<HolvarAssetAccessor>& accessor)
{
    return dynamic_cast<TagFolderAccessor*>(accessor.Get());
}

class Locations : public DatabaseRoots
{
protected:
    void SetUp() override
    {
        DatabaseRoots::SetUp();
        KOBSetupDatabaseFolders();
    }
};

TEST_F(Locations, FolderFormsResolveToTheirFolders)
{
    struct Case
    {
        std::string location;
        std::string folder;
        std::string tag;
    };
    // The text after the last "|" is the tag and the text before it is the folder, with a leading
    // $(name) replaced by that root. So "fld:$(builtin)/kuid 3 4|x" gives the builtin folder below
    // Resources() and the tag "x".
    const Case cases[] = {
        {"fld:$(local)/kuid 1 2|", User() + "/local/kuid 1 2", ""},
        {"fld:$(builtin)/kuid 3 4|x", Resources() + "/builtin/kuid 3 4", "x"},
        {"fld:/Assets/x|", "/Assets/x", ""},
        // A folder that holds a "|" keeps everything up to the last one.
        {"fld:/Assets/a|b|tag", "/Assets/a|b", "tag"},
        // No closing parenthesis: the folder text as it stands.
        {"fld:$(local/x|", "$(local/x", ""},
        // Without any "|" the folder is empty.
        {"fld:nothing", "", "nothing"},
    };
    for (const Case& c : cases) {
        const CXAutoReference<HolvarAssetAccessor> accessor = KOBGetAccessorFromLocation(C(c.location));
        // Stops the test here on failure, because the next two lines dereference the result.
        ASSERT_NE(Folder(accessor), nullptr) << c.location;
        EXPECT_EQ(S(Folder(accessor)->GetFolder()), c.folder) << c.location;
        EXPECT_EQ(S(Folder(accessor)->GetTag()), c.tag) << c.location;
    }
    // An unknown prefix and an empty string both yield an empty reference.
    EXPECT_EQ(KOBGetAccessorFromLocation(CXString("zip:/x|")).Get(), nullptr);
    EXPECT_EQ(KOBGetAccessorFromLocation(CXString()).Get(), nullptr);
}

TEST_F(Locations, LocationStringsRoundTrip)
{
    // The mix covers folders below a named root, one outside all roots, one with a "|" in its
    // name, and one below the user folder that has no short form.
    const std::string folders[] = {User() + "/local/kuid 1 2", User() + "/editing/a|b", Resources() + "/builtin/z",
                                   Outside() + "/w", User() + "/packages/p/kuid 9 9", User() + "/incoming/shed"};
    for (const std::string& folder : folders) {
        const CXString location = KOBFolderLocationString(C(folder), CXString("t"));
        const CXAutoReference<HolvarAssetAccessor> accessor = KOBGetAccessorFromLocation(location);
        ASSERT_NE(Folder(accessor), nullptr) << S(location);
        EXPECT_EQ(S(Folder(accessor)->GetFolder()), folder) << S(location);
        EXPECT_EQ(S(Folder(accessor)->GetTag()), "t");
        // Writing the location from the parsed accessor must give the same text again, so neither
        // direction may lose or normalise anything.
        EXPECT_EQ(S(KOBAccessorServices::Get().LocationString(accessor.Get())), S(location));
    }
    // The closing "|" is written even when the tag is empty; without it the whole text would be
    // read back as a tag, as with "fld:nothing".
    EXPECT_EQ(S(KOBFolderLocationString(C(User() + "/local/kuid 1 2"), CXString())), "fld:$(local)/kuid 1 2|");
    EXPECT_EQ(S(KOBFolderLocationString(C(Outside()), CXString("g"))), "fld:" + Outside() + "|g");
    // The incoming folder is written out in full, not as a $(...) form.
    EXPECT_EQ(S(KOBFolderLocationString(C(User() + "/incoming/shed"), CXString())), "fld:" + User() + "/incoming/shed|");
}

TEST_F(Locations, RootFormsThatLeaveTheirFolderAreRefused)
{
    // Covers ".." straight after the root, ".." that climbs out only after going down ("a/../../x"
    // ends one level above local), ".." inside the parentheses, and a rest that itself starts with
    // a slash or backslash.
    const char* hostile[] = {"fld:$(local)/../../etc|", "fld:$(local)/a/../../x|", "fld:$(..)/x|",
                             "fld:$(local/..)/x|",      "fld:$(local)//etc|",      "fld:$(local)/\\etc|"};
    for (const char* location : hostile) {
        LogCapture log;
        EXPECT_EQ(KOBGetAccessorFromLocation(CXString(location)).Get(), nullptr) << location;
        EXPECT_TRUE(assetdbtest::HasLine(
            log.Take(), std::string("KOBGetAccessorFromLocation> location leaves its folder: ") + location))
            << location;
    }
}

// Stands in for the archive table of the accessor family.
class FakeArchives : public KOBAccessorServices
{
public:
    // The key joins the container's location, the archive and the tag with "#", so equal requests
    // share one accessor. The qualified LocationString call picks the base class version without
    // virtual dispatch.
    CXAutoReference<HolvarAssetAccessor> GetArchivedAccessor(HolvarAssetAccessor* container, const CXString& archive,
                                                             const CXString& tag) override
    {
        const std::string key = (container ? S(KOBAccessorServices::LocationString(container)) : std::string("null")) +
                                "#" + S(archive) + "#" + S(tag);
        // Taken by reference, so that the assignment below fills the map entry itself; a copy
        // would leave the entry empty and every request would make a new accessor.
        auto& live = m_live[key];
        if (!live.Get())
            live = CXAutoReference<HolvarAssetAccessor>::Adopt(new TagFolderAccessor(archive, tag));
        lastKey = key;
        return live;
    }
    // Holds a reference to each accessor handed out, which keeps it alive between requests and
    // lets a second lookup return the same pointer.
    std::map<std::string, CXAutoReference<HolvarAssetAccessor>> m_live;
    std::string lastKey;
};

TEST_F(Locations, ArchiveFormsGoThroughTheArchiveTable)
{
    FakeArchives archives;
    KOBAccessorServices* previous = KOBAccessorServices::Install(&archives);
    // The first of the two bars ends the container's own location, "fld:$(local)/kuid 1 2|", and
    // the second separates it from the archive name. The last bar starts the tag.
    const CXString location("arc:fld:$(local)/kuid 1 2||asset.hvarc|tag");
    const CXAutoReference<HolvarAssetAccessor> first = KOBGetAccessorFromLocation(location);
    EXPECT_EQ(archives.lastKey, "fld:$(local)/kuid 1 2|#asset.hvarc#tag");
    const CXAutoReference<HolvarAssetAccessor> second = KOBGetAccessorFromLocation(location);
    EXPECT_EQ(first.Get(), second.Get());
    ASSERT_NE(first.Get(), nullptr);
    // Nested archives resolve their container first.
    KOBGetAccessorFromLocation(CXString("arc:arc:fld:/a||x.hvarc||y.hvarc|"));
    // lastKey is overwritten by each request, so it shows the outer archive only because the inner
    // one, x.hvarc, was asked for before it. The part before the first "#" is the container's
    // location and is left out of the comparison.
    EXPECT_EQ(archives.lastKey.substr(archives.lastKey.find('#')), "#y.hvarc#");
    KOBAccessorServices::Install(previous);
    // Without the accessor family archives are not available.
    LogCapture log;
    EXPECT_EQ(KOBGetAccessorFromLocation(location).Get(), nullptr);
}

TEST_F(Locations, LocalFolderAccessorsNeedAbsolutePaths)
{
    EXPECT_NE(Folder(GetHolvarAssetAccessorForLocalFolder(CXString("/Data"), CXString())), nullptr);
    EXPECT_NE(Folder(GetHolvarAssetAccessorForLocalFolder(CXString("/"), CXString())), nullptr);
    // A leading backslash does not count as absolute; only a forward slash does.
    for (const char* relative : {"data/x", "\\Data\\x"}) {
        LogCapture log;
        EXPECT_EQ(GetHolvarAssetAccessorForLocalFolder(CXString(relative), CXString()).Get(), nullptr);
        EXPECT_TRUE(assetdbtest::HasLine(log.Take(), std::string("GetHolvarAssetAccessorForLocalFolder> path not "
                                                                 "absolute: ") +
                                                         relative));
    }
}

TEST_F(Locations, FixedFolderAccessors)
{
    // The temporary reference lives until the end of the full expression, so the borrowed pointer
    // stays valid while GetFolder is read.
    EXPECT_EQ(S(Folder(KOBGetCacheAccessor())->GetFolder()), User() + "/cache");
    EXPECT_EQ(S(Folder(KOBGetDialogsAccessor())->GetFolder()), Resources() + "/dialogs");
    EXPECT_EQ(S(Folder(KOBGetInternetCacheAccessor())->GetFolder()), User() + "/cache/internet");
    EXPECT_EQ(S(Folder(KOBGetResourcesAccessor())->GetFolder()), Resources());
    EXPECT_EQ(S(Folder(KOBGetThumbnailsAccessor())->GetFolder()), User() + "/cache/thumbnails");
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString name;
    // Names the same folder as the thumbnails accessor, but split into its parent's accessor and
    // the entry name within it.
    KOBGetThumbnailLocation(accessor, name);
    EXPECT_EQ(S(name), "thumbnails");
    EXPECT_EQ(S(Folder(accessor)->GetFolder()), User() + "/cache");
    EXPECT_EQ(S(KOBDescribeAccessor(nullptr)), "HolvarAssetAccessor{NULL}");
    EXPECT_EQ(S(KOBDescribeAccessor(KOBGetCacheAccessor().Get())), "HolvarAssetAccessor{fld:$(cache)/|}");
}

// Counts the reads a copy makes of its source.
class CountingStream : public CXStream
{
public:
    explicit CountingStream(std::unique_ptr<CXStream> inner, int& reads) : m_inner(std::move(inner)), m_reads(reads) {}
    uint64_t GetSize() override { return m_inner->GetSize(); }
    // Counts calls, not bytes, and passes the inner stream's result through unchanged.
    uint64_t ReadRaw(void* buffer, uint64_t n) override
    {
        ++m_reads;
        return m_inner->ReadBytes(buffer, n);
    }

private:
    std::unique_ptr<CXStream> m_inner;
    int& m_reads;
};

class CountingAccessor : public TagFolderAccessor
{
public:
    // The counter is kept by reference and handed on to each opened stream, so it must outlive the
    // accessor and its streams.
    CountingAccessor(const CXString& folder, int& reads) : TagFolderAccessor(folder, CXString()), m_reads(reads) {}
    std::unique_ptr<CXStream> OpenForReading(const CXString& path, uint32_t flags) override
    {
        std::unique_ptr<CXStream> inner = TagFolderAccessor::OpenForReading(path, flags);
        // A file that cannot be opened stays a null stream; wrapping it would hide the failure and
        // crash on the first read.
        if (!inner)
            return nullptr;
        return std::make_unique<CountingStream>(std::move(inner), m_reads);
    }

private:
    int& m_reads;
};

TEST_F(Locations, CopiesBetweenAccessorsGoInChunksOfOneMebibyte)
{
    fs::create_directories(Outside() + "/src");
    fs::create_directories(Outside() + "/dst");
    assetdbtest::WriteFile(Outside() + "/src/exact.bin", std::string(kKOBCopyChunkBytes, 'a'));
    assetdbtest::WriteFile(Outside() + "/src/more.bin", std::string(kKOBCopyChunkBytes + 1, 'b'));
    int reads = 0;
    auto source = CXAutoReference<HolvarAssetAccessor>::Adopt(new CountingAccessor(C(Outside() + "/src"), reads));
    auto destination =
        CXAutoReference<HolvarAssetAccessor>::Adopt(new TagFolderAccessor(C(Outside() + "/dst"), CXString()));
    EXPECT_TRUE(
        KOBCopyFileBetweenAccessors(destination.Get(), source.Get(), CXString("exact.bin"), CXString("exact.bin")));
    // A file of exactly one chunk takes one read, so no extra read is made to find the end. One
    // byte more makes it two.
    EXPECT_EQ(reads, 1);
    reads = 0;
    EXPECT_TRUE(
        KOBCopyFileBetweenAccessors(destination.Get(), source.Get(), CXString("more.bin"), CXString("more.bin")));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(fs::file_size(Outside() + "/dst/more.bin"), kKOBCopyChunkBytes + 1);
    // A missing source file and a null source both fail, and the check on "x" shows that the first
    // leaves no empty destination behind.
    EXPECT_FALSE(KOBCopyFileBetweenAccessors(destination.Get(), source.Get(), CXString("none.bin"), CXString("x")));
    EXPECT_FALSE(KOBCopyFileBetweenAccessors(destination.Get(), nullptr, CXString("a"), CXString("b")));
    EXPECT_FALSE(fs::exists(Outside() + "/dst/x"));
}

// A source that stops short: the destination keeps its old bytes.
class ShortStream : public CXStream
{
public:
    uint64_t GetSize() override { return 5000; }
    // Gives at most 100 bytes a call but never runs dry: fifty calls would add up to the 5000
    // promised. The failed copy thus depends on a short read being treated as an error.
    uint64_t ReadRaw(void* buffer, uint64_t n) override
    {
        std::memset(buffer, 'z', size_t(std::min<uint64_t>(n, 100)));
        return std::min<uint64_t>(n, 100);
    }
};

class ShortAccessor : public TagFolderAccessor
{
public:
    ShortAccessor() : TagFolderAccessor(CXString("/"), CXString()) {}
    // Ignores the path, so any name opens and the "/" folder is never read.
    std::unique_ptr<CXStream> OpenForReading(const CXString&, uint32_t) override
    {
        return std::make_unique<ShortStream>();
    }
};

TEST_F(Locations, AFailedCopyLeavesTheOldDestination)
{
    fs::create_directories(Outside() + "/dst");
    assetdbtest::WriteFile(Outside() + "/dst/file.txt", "old bytes");
    auto source = CXAutoReference<HolvarAssetAccessor>::Adopt(new ShortAccessor());
    auto destination =
        CXAutoReference<HolvarAssetAccessor>::Adopt(new TagFolderAccessor(C(Outside() + "/dst"), CXString()));
    EXPECT_FALSE(KOBCopyFileBetweenAccessors(destination.Get(), source.Get(), CXString("any"), CXString("file.txt")));
    EXPECT_EQ(assetdbtest::ReadFile(Outside() + "/dst/file.txt"), "old bytes");
    // The old file must be the only entry, so a failed copy may not leave a partial or temporary
    // file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Outside() + "/dst"), fs::directory_iterator()), 1);
}

TEST_F(Locations, StorageSizesAndPackageRoots)
{
    fs::create_directories(User() + "/local/kuid 1 2/sub");
    assetdbtest::WriteFile(User() + "/local/kuid 1 2/config.txt", std::string(100, 'c'));
    assetdbtest::WriteFile(User() + "/local/kuid 1 2/sub/mesh.im", std::string(250, 'm'));
    assetdbtest::WriteFile(User() + "/local/BIG.HVARC", std::string(77, 'h'));
    const CXAutoReference<HolvarAssetAccessor> local = KOBGetAccessorFromLocation(CXString("fld:$(local)/|"));
    ASSERT_NE(local.Get(), nullptr);
    // The size of a folder includes its subfolders: 100 for config.txt plus 250 for sub/mesh.im.
    // An asset that is a single file counts its own 77 bytes.
    EXPECT_EQ(KOBGetAssetStorageSize(local.Get(), CXString("kuid 1 2")), 350);
    EXPECT_EQ(KOBGetAssetStorageSize(local.Get(), CXString("BIG.HVARC")), 77);
    EXPECT_EQ(KOBGetAssetStorageSize(nullptr, CXString("x")), 0);

    const CXAutoReference<HolvarAssetAccessor> packaged =
        KOBGetAccessorFromLocation(CXString("fld:$(packages)/pack/assets/kuid 5 6|"));
    // The root is the first folder below packages, so "assets/kuid 5 6" is cut off. The test
    // creates no such folder, so the answer comes from the path alone. An accessor outside
    // packages gives an empty string, as does null.
    EXPECT_EQ(S(KOBGetPackageRootFolder(packaged.Get())), User() + "/packages/pack");
    EXPECT_EQ(S(KOBGetPackageRootFolder(local.Get())), "");
    EXPECT_EQ(S(KOBGetPackageRootFolder(nullptr)), "");
}

} // namespace
