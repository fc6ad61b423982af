/*
 * Checks how a thumbnail is chosen for an asset, from the pictures it declares, from the naming
 * conventions of older builds, or from a download when a picture is absent. The fixture builds a
 * temporary installation, writes assets as plain folders and adds them to the global index. Its
 * download services record the requested addresses and never finish, so tests can count fetches
 * without a network. Most requests go through Ask, which pairs the result code with the path that
 * came back.
 */
#include "dbtasks/KOBAssetImageCache.h"
#include "dbtasks/KOBThumbnails.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "packages/KOBDownloadServices.h"
#include "paths/ZelDataPaths.h"
#include "storage/HolvarAccessorServices.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // Binary mode keeps line ends as given. The temporary stream is closed at the end of the
    // statement, so the text is on disk before the next step reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// A download that stays running.
class RunningDownload : public KOBDownloadTask
{
public:
    // No progress, not done and no error together describe a download that is still under way, so
    // a request for it stays pending.
    float GetProgress() override { return 0.0f; }
    bool IsDone() override { return false; }
    int32_t GetError() override { return kNoError; }
    bool GetResult(CXString&) override { return false; }
};

class CountingDownloads : public KOBDownloadServices
{
public:
    std::shared_ptr<KOBDownloadTask> RequestDownload(const CXString& url, uint32_t, int32_t) override
    {
        // Guards the list against requests from other threads; Fetches takes the same lock to read
        // its size.
        std::lock_guard<std::mutex> hold(lock);
        urls.push_back(std::string(url.View()));
        return std::make_shared<RunningDownload>();
    }
    void ReleaseDownload(const std::shared_ptr<KOBDownloadTask>&, bool) override {}
    std::mutex lock;
    std::vector<std::string> urls;
};

// Three declared pictures of 64, 128 and 256. The middle one is 100 wide and 128 high and is
// measured by its larger side. Its mixed-case name comes back in lower case.
const char* const kThumbnails = "thumbnails\n{\n"
                                "  0\n  {\n    image \"pics/t64.jpg\"\n    width 64\n    height 64\n  }\n"
                                "  1\n  {\n    image \"Pics/T128.Texture\"\n    width 100\n    height 128\n  }\n"
                                "  2\n  {\n    image \"pics/t256.jpg\"\n    width 256\n    height 256\n  }\n"
                                "}\n";

class Thumbnails : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_temp / "install/Resources/builtin");
        fs::create_directories(m_temp / "user");
        // Directs user data into the temporary folder, and has to exist before the data paths are
        // set up from the install folder.
        WriteFile(m_temp / "install/override-data-path.txt", m_temp / "user");
        ASSERT_TRUE(Zel::SetupDataPaths(CXString((m_temp / "install").c_str())));
        KOBSetupDatabaseFolders();
        HolvarAccessorServices::Install();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        // Install hands back the services that were active, and TearDown needs them to restore the
        // earlier state.
        m_previous = KOBDownloadServices::Install(&m_downloads);
        m_cache = std::make_unique<KOBAssetImageCache>(CXString((m_temp / "images").c_str()));
        // Connects the cache to the local search, so it can look among an asset's own files.
        m_cache->SetThumbnailFinder(&KOBFindLocalThumbnail);
    }
    void TearDown() override
    {
        // The cache goes first, while the download services it used are still installed. These are
        // a member of the fixture, so they must also be uninstalled before it is destroyed.
        m_cache.reset();
        KOBDownloadServices::Install(m_previous);
        AssetIndex::Global().Reset();
    }

    // An asset whose original files are a plain folder with the given files.
    KUID Add(int32_t id, const char* build, const std::string& extra, const std::vector<std::string>& files)
    {
        // The id gives both the KUID and the folder name, so a test needs a different id for each
        // asset it adds or their files would mix.
        const KUID kuid(400, id, 0);
        const std::string folder = m_temp / ("user/loose/" + std::to_string(id));
        // The extra text is appended as it stands, so it has to consist of whole config lines.
        WriteFile(fs::path(folder) / "config.txt", "kuid " + std::string(kuid.ToString().TextOrEmpty()) +
                                                       "\nkind \"scenery\"\nusername \"Shed\"\nholvar-build " + build +
                                                       "\n" + extra);
        for (const std::string& file : files)
            WriteFile(fs::path(folder) / file, "picture");
        // Adopt takes over the reference that comes with new, so the folder accessor is released
        // when this variable goes out of scope.
        const CXAutoReference<HolvarAssetAccessor> storage =
            CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(CXString(folder.c_str()), CXString()));
        EXPECT_TRUE(AssetIndex::Global().AddAssetFromAccessor(storage.Get(), 0, nullptr));
        return kuid;
    }

    struct Answer
    {
        int32_t result;
        std::string path;
    };
    // Here index is the rank among the candidates, with 0 for the best match, not the number of
    // the entry in the config.
    Answer Ask(const KUID& kuid, uint32_t size, bool fetch, int32_t index)
    {
        CXAutoReference<HolvarAssetAccessor> accessor;
        // Starts with a wrong value, so a call that leaves the path untouched shows up in tests
        // that expect an empty one.
        CXString path("stale");
        const int32_t result = KOBGetAssetThumbnail(kuid, size, accessor, path, fetch, index, m_cache.get());
        // A found picture must come with the accessor to read it from, as the path alone does not
        // say which storage holds it.
        if (result == kKOBThumbnailFound) {
            EXPECT_TRUE(accessor);
        }
        return {result, std::string(path.View())};
    }
    size_t Fetches()
    {
        std::lock_guard<std::mutex> hold(m_downloads.lock);
        return m_downloads.urls.size();
    }

    CountingDownloads m_downloads;
    KOBDownloadServices* m_previous = nullptr;
    std::unique_ptr<KOBAssetImageCache> m_cache;
    vosktest::TempFolder m_temp{"vosk-thumbnails"};
};

} // namespace

TEST_F(Thumbnails, TheNearestSizeWinsAndTooSmallCountsDouble)
{
    // The 128 picture is there only as its texture source.
    const KUID kuid = Add(1, "3.5", kThumbnails, {"pics/t64.jpg", "pics/t128.texture.txt", "pics/t256.jpg"});
    const struct
    {
        uint32_t size;
        int32_t index;
        int32_t result;
        const char* path;
    } cases[] = {
        // 100: distances 72 (64 is too small), 28 and 156.
        {100, 0, 1, "pics/t128.texture"},
        {100, 1, 1, "pics/t64.jpg"},
        {100, 2, 1, "pics/t256.jpg"},
        {100, 3, 0, ""},
        // 2000 is taken as 1024: the 64 picture is more than eight times too small.
        {2000, 0, 1, "pics/t256.jpg"},
        {2000, 1, 1, "pics/t128.texture"},
        {2000, 2, 0, ""},
        {64, 0, 1, "pics/t64.jpg"},
    };
    // Traced for 2000, taken as 1024: 256 is 768 too small, counted as 1536, and 128 is 896 too
    // small, counted as 1792, so 256 wins. 128 is exactly eight times too small and still allowed,
    // while 64 is sixteen times too small and drops out, leaving rank 2 empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " #" + std::to_string(c.index));
        const Answer answer = Ask(kuid, c.size, true, c.index);
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(answer.path, c.path);
    }
    // Fetching was allowed throughout, yet the ranks that found nothing were not 0 and so started
    // no download.
    EXPECT_EQ(Fetches(), 0u);
}

TEST_F(Thumbnails, AMissingPictureIsFetchedOnlyForTheBestCandidate)
{
    const KUID kuid = Add(2, "3.5", kThumbnails, {"pics/t64.jpg"});
    // The best (128) is missing: nothing without fetching.
    EXPECT_EQ(Ask(kuid, 100, false, 0).result, 0);
    // The path is emptied on failure as well, replacing the value Ask put there.
    EXPECT_EQ(Ask(kuid, 100, false, 0).path, "");
    // A later candidate never fetches.
    EXPECT_EQ(Ask(kuid, 100, true, 2).result, 0);
    // Rank 2 for size 100 is the 256 picture, which is not on disk either.
    EXPECT_EQ(Fetches(), 0u);
    // The best one with fetching starts a download and says to ask again.
    EXPECT_EQ(Ask(kuid, 100, true, 0).result, kKOBThumbnailPending);
    ASSERT_EQ(Fetches(), 1u);
    // The request carries the wanted size of 100, not the 128 declared for the best picture.
    EXPECT_NE(m_downloads.urls[0].find("size=100"), std::string::npos) << m_downloads.urls[0];
    EXPECT_NE(m_downloads.urls[0].find("imagetype=0"), std::string::npos) << m_downloads.urls[0];
    // An unknown asset is asked of the service as well.
    EXPECT_EQ(Ask(KUID(400, 99, 0), 64, true, 0).result, kKOBThumbnailPending);
    // The download already pending for this asset changes nothing for a caller that does not allow
    // fetching.
    EXPECT_EQ(Ask(KUID(400, 99, 0), 64, false, 0).result, 0);
}

TEST_F(Thumbnails, OlderAssetsFollowTheirNamingConventions)
{
    // Each row is an asset with its build, config lines and files. Builds 2.5 and 2.9 follow the
    // conventions and 2.91 no longer does. For the art folder the limit lies at 128: that size
    // takes the icon, and 129 takes the 512 picture.
    const struct
    {
        const char* name;
        const char* build;
        std::string extra;
        std::vector<std::string> files;
        uint32_t size;
        int32_t result;
        const char* path;
    } cases[] = {
        {"icon texture", "2.9", "icon-texture \"Art/Icon.texture\"\n", {"art/icon.texture"}, 64, 1, "art/icon.texture"},
        // A missing icon does not fall back to the face.
        {"missing icon", "2.9", "icon-texture \"icon.texture\"\nface-texture \"face.texture\"\n", {"face.texture"}, 64,
         0, ""},
        {"face texture", "2.9", "face-texture \"Face.texture\"\n", {"face.texture.txt"}, 64, 1, "face.texture"},
        {"art icon", "2.9", "asset-filename \"Loco\"\n", {"loco_art/loco_art_icon.texture", "loco_art/loco_art_512.texture"},
         128, 1, "loco_art/loco_art_icon.texture"},
        {"art 512", "2.9", "asset-filename \"Loco\"\n", {"loco_art/loco_art_icon.texture", "loco_art/loco_art_512.texture"},
         129, 1, "loco_art/loco_art_512.texture"},
        {"plain texture", "2.5", "asset-filename \"Loco\"\n", {"loco.texture"}, 256, 1, "loco.texture"},
        // 3.5 has no conventions: only thumbnails count.
        {"newer asset", "3.5", "icon-texture \"icon.texture\"\n", {"icon.texture"}, 64, 0, ""},
        {"2.91", "2.91", "icon-texture \"icon.texture\"\n", {"icon.texture"}, 64, 0, ""},
    };
    // Counts up for each row, so the files of one case cannot satisfy the next.
    int32_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KUID kuid = Add(id++, c.build, c.extra, c.files);
        // Fetching is off, so the answer depends on the local files alone.
        const Answer answer = Ask(kuid, c.size, false, 0);
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(answer.path, c.path);
    }
    EXPECT_EQ(Fetches(), 0u);
}

TEST_F(Thumbnails, FindingAFileSetsTheOutputsEitherWay)
{
    const std::string folder = m_temp / "plain";
    WriteFile(fs::path(folder) / "a.jpg", "x");
    WriteFile(fs::path(folder) / "b.texture.txt", "x");
    const CXAutoReference<HolvarAssetAccessor> accessor =
        CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(CXString(folder.c_str()), CXString()));
    // A .texture name is also found through its .texture.txt source, as b.texture shows. Other
    // extensions need the exact file: b.jpg fails although b.texture.txt exists, and a.jpg does
    // not stand in for a.texture.
    const struct
    {
        const char* path;
        bool found;
    } cases[] = {
        {"a.jpg", true}, {"b.texture", true}, {"b.jpg", false}, {"a.texture", false}, {"b.texture.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CXAutoReference<HolvarAssetAccessor> outAccessor;
        CXString outPath;
        EXPECT_EQ(KOBFindThumbnailFile(outAccessor, accessor, CXString(c.path), outPath), c.found);
        // Holds for the rows that find nothing too, so callers must go by the return value and not
        // by whether the outputs are filled. The path is the one asked for, even when its .txt
        // source was the match.
        EXPECT_EQ(outAccessor.Get(), accessor.Get());
        EXPECT_EQ(std::string(outPath.View()), c.path);
    }
}

TEST_F(Thumbnails, TheProcessCacheFindsAnAssetsOwnPicture)
{
    const KUID kuid = Add(3, "3.5", kThumbnails, {"pics/t256.jpg"});
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString path;
    // Kind 0 takes the asset's own picture without asking the service.
    EXPECT_EQ(KOBAssetImageCache::Global().RequestImage(kuid, 0, 0, 256, accessor, path), nullptr);
    EXPECT_EQ(std::string(path.View()), "pics/t256.jpg");
    EXPECT_EQ(Fetches(), 0u);
}
