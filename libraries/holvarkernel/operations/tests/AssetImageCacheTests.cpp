/*
 * Drives the image cache with a fake download service and a hand-moved clock, so sharing, expiry,
 * back-off and limits can be checked without a network or real waiting. A request passes from
 * Ask() to FakeDownloads, which hands out a ManualTask that stays open until the test finishes or
 * fails it. The outcome reaches the cache only when Service() runs, which then sets the event the
 * caller was given. A null event means there is nothing to wait for: either the path already names
 * a picture or no download could start.
 */
#include "dbtasks/KOBAssetImageCache.h"

#include "files/HolvarAssetAccessor.h"
#include "packages/KOBDownloadServices.h"
#include "time/CXTestClock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// In nanoseconds, the unit AdvanceNanos() takes.
constexpr int64_t kSecond = 1000000000;

void WriteFile(const fs::path& path, const std::string& bytes)
{
    // An ofstream does not create missing folders, so the parent has to exist first.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string ReadFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, so a comparison with expected bytes
    // fails without a crash.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A download the test finishes by hand: with a file, or failed.
class ManualTask : public KOBDownloadTask
{
public:
    float GetProgress() override { return m_done.load() ? 1.0f : 0.0f; }
    bool IsDone() override { return m_done.load(); }
    int32_t GetError() override { return m_error.load(); }
    bool GetResult(CXString& localFile) override
    {
        // The lock covers m_file, which Finish() may be writing on another thread.
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_error.load() != kNoError || m_file.empty())
            return false;
        localFile = CXString(m_file.c_str());
        return true;
    }
    void Finish(const std::string& file)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_file = file;
        }
        // Set last, after the file name is in place, so a thread that sees IsDone() return true
        // also finds the result.
        m_done.store(true);
    }
    void Fail()
    {
        // The error goes in before the done flag; the other way round, a reader could see a
        // finished task that has no error yet.
        m_error.store(8);
        m_done.store(true);
    }

private:
    std::mutex m_lock;
    std::string m_file;
    std::atomic<int32_t> m_error{kNoError};
    std::atomic<bool> m_done{false};
};

class FakeDownloads : public KOBDownloadServices
{
public:
    std::shared_ptr<KOBDownloadTask> RequestDownload(const CXString& url, uint32_t, int32_t) override
    {
        // Both lists grow under one lock, so Task(i) belongs to urls[i] even when several threads
        // ask. Each call makes a new task, which lets Count() reveal a request that should have
        // been shared.
        std::lock_guard<std::mutex> hold(lock);
        urls.push_back(std::string(url.View()));
        tasks.push_back(std::make_shared<ManualTask>());
        return tasks.back();
    }
    void ReleaseDownload(const std::shared_ptr<KOBDownloadTask>&, bool keep) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++released;
        // Once a release comes with keep false, this stays false for the rest of the test.
        keptAll = keptAll && keep;
    }
    CXString PrebuiltHost() override { return CXString("content.example"); }

    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return urls.size();
    }
    std::shared_ptr<ManualTask> Task(size_t i)
    {
        std::lock_guard<std::mutex> hold(lock);
        // An index past the end throws std::out_of_range, so a download that never started shows
        // up as a test failure.
        return tasks.at(i);
    }

    std::mutex lock;
    std::vector<std::string> urls;
    std::vector<std::shared_ptr<ManualTask>> tasks;
    // Tests read these two directly, without the lock, which works only where Service() runs on
    // the test's own thread.
    int released = 0;
    bool keptAll = true;
};

// The local thumbnail the finder hands out; empty for none.
std::string g_localThumbnail;

bool FindThumbnail(const KUID&, int32_t, int32_t, CXAutoReference<HolvarAssetAccessor>&, CXString& path)
{
    // The accessor is left untouched, and the name need not belong to a real file; the tests
    // compare only the path.
    if (g_localThumbnail.empty())
        return false;
    path = CXString(g_localThumbnail.c_str());
    return true;
}

// A test clock that outlives its test: the process's operation log trims on a
// thread of its own that reads the kernel clock, and that thread may still run
// after the test that wrote to the log has ended.
CXTestClock& KeptTestClock()
{
    // A deque keeps references to its elements valid when more are added at the end, where a
    // vector would move them. Clocks are never removed, so each lives until the process exits.
    static std::deque<CXTestClock> clocks;
    return clocks.emplace_back();
}

class AssetImageCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.Install();
        m_previous = KOBDownloadServices::Install(&m_downloads);
        // This global outlives the fixture, so a thumbnail named by one test would otherwise
        // answer requests in the next.
        g_localThumbnail.clear();
        m_cache = std::make_unique<KOBAssetImageCache>(CXString(Thumbnails().c_str()));
        m_cache->SetThumbnailFinder(&FindThumbnail);
        m_cache->SetService(CXString("images.example"), CXString("linux x64"));
        WriteFile(m_temp / "download.jpg", "JPEG bytes");
    }
    void TearDown() override
    {
        // The cache goes first, while the fake services and the test clock it works with are still
        // installed.
        m_cache.reset();
        KOBDownloadServices::Install(m_previous);
        m_clock.Uninstall();
    }

    std::string Thumbnails() const { return m_temp / "thumbnails"; }

    struct Answer
    {
        std::shared_ptr<CXEvent> event;
        CXAutoReference<HolvarAssetAccessor> accessor;
        CXString path;
    };
    Answer Ask(const KUID& kuid, int32_t kind, int32_t index = 0, int32_t size = 256)
    {
        Answer answer;
        // Starts with a value no answer should contain, so an empty path afterwards proves that
        // RequestImage() cleared it.
        answer.path = CXString("stale");
        answer.event = m_cache->RequestImage(kuid, kind, index, size, answer.accessor, answer.path);
        return answer;
    }
    // Asks, finishes the download with the picture and services it.
    void Fetch(const KUID& kuid, int32_t kind)
    {
        // The count before the request is also the index of the task the request will create.
        const size_t before = m_downloads.Count();
        Answer answer = Ask(kuid, kind);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(answer.event);
        ASSERT_EQ(m_downloads.Count(), before + 1);
        m_downloads.Task(before)->Finish(m_temp / "download.jpg");
        m_cache->Service();
        EXPECT_TRUE(answer.event->IsSet());
    }

    vosktest::TempFolder m_temp{"vosk-imagecache"};
    CXTestClock& m_clock = KeptTestClock();
    FakeDownloads m_downloads;
    KOBDownloadServices* m_previous = nullptr;
    std::unique_ptr<KOBAssetImageCache> m_cache;
};

TEST(AssetImageCacheNames, KeysAndRequestsNameTheImage)
{
    struct Case
    {
        KUID kuid;
        int32_t kind, index, size;
        const char* key;
        const char* query;
    };
    // Version 0 gives the "kuid" form and version 3 the "kuid2" form, while a negative first
    // number drops the version, as with -3 and 127. The URL sends kinds 0 and 3 as imagetype 0,
    // and kinds 1 and 2 as imagetype 1. The key keeps the kind itself, so two kinds with the same
    // imagetype are still cached apart.
    const Case cases[] = {
        {KUID(1234, 5678, 0), 1, 0, 256, "kuid 1234 5678-1-0-256",
         "?assetid=%3ckuid%3a1234%3a5678%3e&imagetype=1&imageindex=0&size=256&platform=linux%20x64"},
        {KUID(1, 2, 3), 0, 2, 64, "kuid2 1 2 3-0-2-64",
         "?assetid=%3ckuid2%3a1%3a2%3a3%3e&imagetype=0&imageindex=2&size=64&platform=linux%20x64"},
        {KUID(-3, 10, 127), 2, 1, 128, "kuid -3 10-2-1-128",
         "?assetid=%3ckuid%3a-3%3a10%3e&imagetype=1&imageindex=1&size=128&platform=linux%20x64"},
        {KUID(7, 8, 0), 3, 0, 32, "kuid 7 8-3-0-32",
         "?assetid=%3ckuid%3a7%3a8%3e&imagetype=0&imageindex=0&size=32&platform=linux%20x64"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(KOBAssetImageCache::ImageKey(c.kuid, c.kind, c.index, c.size).Text(), c.key);
        EXPECT_EQ(std::string(KOBAssetImageCache::ImageURL(CXString("images.example"), c.kuid, c.kind, c.index,
                                                           c.size, CXString("linux x64"))
                                  .View()),
                  std::string("https://images.example/websites/Qarv/GameClient/images.php") + c.query);
    }
}

TEST_F(AssetImageCache, TwoRequestsShareOneDownloadAndOneEvent)
{
    const KUID kuid(1234, 5678, 0);
    Answer first = Ask(kuid, 1);
    Answer second = Ask(kuid, 1);
    ASSERT_TRUE(first.event);
    // Equal pointers: the second caller waits on the very event the first one got.
    EXPECT_EQ(first.event, second.event);
    EXPECT_TRUE(first.path.IsEmpty());
    EXPECT_EQ(m_downloads.Count(), 1u);
    EXPECT_EQ(m_cache->PendingCount(), 1u);
    // Another size is another picture.
    Answer other = Ask(kuid, 1, 0, 128);
    EXPECT_NE(other.event, first.event);
    EXPECT_EQ(m_downloads.Count(), 2u);

    m_cache->Service(); // nothing finished yet
    EXPECT_FALSE(first.event->IsSet());
    // Only the 256 picture finishes. The 128 one must stay pending with its event unset, which
    // takes PendingCount() from 2 to 1.
    m_downloads.Task(0)->Finish(m_temp / "download.jpg");
    m_cache->Service();
    EXPECT_TRUE(first.event->IsSet());
    EXPECT_FALSE(other.event->IsSet());
    EXPECT_EQ(m_cache->PendingCount(), 1u);
    EXPECT_EQ(m_downloads.released, 1);
    EXPECT_TRUE(m_downloads.keptAll);

    Answer again = Ask(kuid, 1);
    EXPECT_FALSE(again.event);
    // The path is the image key plus an ending, relative to the accessor handed out with it.
    EXPECT_STREQ(again.path.Text(), "kuid 1234 5678-1-0-256.jpg");
    ASSERT_TRUE(again.accessor);
    EXPECT_TRUE(again.accessor->FileExists(again.path));
    EXPECT_EQ(ReadFile(fs::path(Thumbnails()) / "kuid 1234 5678-1-0-256.jpg"), "JPEG bytes");
    EXPECT_EQ(m_downloads.Count(), 2u);
}

TEST_F(AssetImageCache, LocalThumbnailsAnswerWithoutTheServiceWhereTheKindAllows)
{
    struct Case
    {
        const char* name;
        int32_t kind;
        const char* local;
        bool asksService;
        const char* path; // what the outputs hold afterwards
    };
    // Kind 0 accepts a local JPEG or texture. Kind 3 accepts the BMP, upper-case ending included,
    // but goes to the service when the local picture is a texture. Kind 1 ignores the local
    // picture.
    const Case cases[] = {
        {"kind 0, local JPEG", 0, "thumbnail.jpg", false, "thumbnail.jpg"},
        {"kind 0, local texture", 0, "thumbnail.texture", false, "thumbnail.texture"},
        {"kind 3, local BMP", 3, "thumbnail.BMP", false, "thumbnail.BMP"},
        {"kind 3, local texture", 3, "thumbnail.texture", true, ""},
        {"kind 0, no local picture", 0, "", true, ""},
        {"kind 1 never looks locally", 1, "thumbnail.jpg", true, ""},
    };
    int32_t content = 100;
    for (const Case& c : cases) {
        g_localThumbnail = c.local;
        const size_t before = m_downloads.Count();
        // A new KUID for each case keeps a request from joining a download that an earlier case
        // left running.
        Answer answer = Ask(KUID(55, content++, 0), c.kind);
        EXPECT_EQ(m_downloads.Count() == before + 1, c.asksService) << c.name;
        EXPECT_EQ(bool(answer.event), c.asksService) << c.name;
        EXPECT_STREQ(answer.path.Text(), c.path) << c.name;
    }
}

TEST_F(AssetImageCache, KindTwoFallsBackToTheLocalThumbnailWhenNothingCanBeFetched)
{
    g_localThumbnail = "thumbnail.texture";
    KOBDownloadServices::Install(nullptr); // the defaults fetch nothing
    Answer answer = Ask(KUID(9, 9, 0), 2);
    EXPECT_FALSE(answer.event);
    EXPECT_STREQ(answer.path.Text(), "thumbnail.texture");
    // Same state, but kind 1 has no local fallback, so it gets neither an event nor a path.
    Answer web = Ask(KUID(9, 9, 0), 1);
    EXPECT_FALSE(web.event);
    EXPECT_TRUE(web.path.IsEmpty());
    // Puts the fake back before TearDown() destroys the cache and restores the previous services.
    KOBDownloadServices::Install(&m_downloads);
}

TEST_F(AssetImageCache, AFetchedPictureServesForSixHours)
{
    const KUID kuid(300, 1, 0);
    Fetch(kuid, 1);
    struct Step
    {
        int64_t advanceSeconds;
        bool downloads;
    };
    // Steps add up: 0, 3600, 21599 and 21600 seconds. Six hours are 21600 seconds, so the picture
    // is still fresh one second earlier and due again exactly at the limit.
    const Step steps[] = {{0, false}, {3600, false}, {17999, false}, {1, true}};
    int64_t elapsed = 0;
    for (const Step& s : steps) {
        m_clock.AdvanceNanos(s.advanceSeconds * kSecond);
        elapsed += s.advanceSeconds;
        const size_t before = m_downloads.Count();
        Answer answer = Ask(kuid, 1);
        EXPECT_EQ(bool(answer.event), s.downloads) << elapsed;
        EXPECT_EQ(m_downloads.Count() == before + 1, s.downloads) << elapsed;
        // The old picture is handed out while the new one comes.
        EXPECT_STREQ(answer.path.Text(), "kuid 300 1-1-0-256.jpg") << elapsed;
    }
}

TEST_F(AssetImageCache, ThreeQuickFailuresHoldDownloadsBackUntilTheBackOffRunsDown)
{
    for (int i = 0; i < 3; ++i) {
        // The third request must still start after two failures, so those two may not push the
        // retry time more than 60 s ahead.
        Answer answer = Ask(KUID(400, i, 0), 1);
        ASSERT_TRUE(answer.event) << i;
        m_downloads.Task(size_t(i))->Fail();
        m_cache->Service();
        EXPECT_TRUE(answer.event->IsSet());
    }
    EXPECT_EQ(m_downloads.Count(), 3u);
    // 90 s of back-off: more than 60 s ahead, so nothing starts.
    Answer refused = Ask(KUID(400, 10, 0), 1);
    EXPECT_FALSE(refused.event);
    EXPECT_EQ(m_downloads.Count(), 3u);
    // 90 - 29 leaves 61 s, still over the 60 s limit; two more seconds leave 59 s and the download
    // starts.
    m_clock.AdvanceNanos(29 * kSecond);
    EXPECT_FALSE(Ask(KUID(400, 10, 0), 1).event);
    m_clock.AdvanceNanos(2 * kSecond);
    EXPECT_TRUE(Ask(KUID(400, 10, 0), 1).event);
    EXPECT_EQ(m_downloads.Count(), 4u);

    // Never more than 120 s ahead, however many fail at once.
    m_clock.AdvanceNanos(200 * kSecond);
    // Earlier tasks stay in the list, so the five new ones begin at this index. They are all
    // requested before any fails, since a back-off building up in between could refuse the later
    // ones.
    const size_t first = m_downloads.Count();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Ask(KUID(401, i, 0), 1).event) << i;
    for (size_t i = first; i < first + 5; ++i)
        m_downloads.Task(i)->Fail();
    m_cache->Service();
    // RetryAfter() counts in seconds on the monotonic clock, so the nanoseconds are converted
    // before comparing.
    const double now = double(m_clock.MonotonicNanos()) / 1e9;
    EXPECT_NEAR(m_cache->RetryAfter(), now + 120.0, 1e-3);
}

TEST_F(AssetImageCache, AtMostThirtyThreeDownloadsRun)
{
    for (int i = 0; i < KOBAssetImageCache::kMaxPending; ++i)
        ASSERT_TRUE(Ask(KUID(500, i, 0), 1).event) << i;
    // At the limit a new picture is refused with a null event, and the count below shows that no
    // download was started for it.
    EXPECT_FALSE(Ask(KUID(500, 99, 0), 1).event);
    EXPECT_TRUE(Ask(KUID(500, 0, 0), 1).event); // a running one is still joined
    EXPECT_EQ(m_downloads.Count(), size_t(KOBAssetImageCache::kMaxPending));
    m_downloads.Task(0)->Finish(m_temp / "download.jpg");
    // A finished task gives up its place only when Service() collects it; after that the refused
    // picture can start.
    m_cache->Service();
    EXPECT_TRUE(Ask(KUID(500, 99, 0), 1).event);
}

TEST_F(AssetImageCache, CancelAllSetsEveryEventAndShutdownKeepsTheIndex)
{
    const KUID kuid(600, 1, 0);
    Fetch(kuid, 1);
    // Left unfinished on purpose: Shutdown() has to set its event, or a thread waiting on it would
    // never wake.
    Answer running = Ask(KUID(600, 2, 0), 1);
    ASSERT_TRUE(running.event);
    m_cache->Shutdown();
    EXPECT_TRUE(running.event->IsSet());
    EXPECT_EQ(m_cache->PendingCount(), 0u);
    EXPECT_TRUE(fs::exists(fs::path(Thumbnails()) / "cache.chump"));

    // A new run reads the index: the picture is still fresh.
    KOBAssetImageCache next(CXString(Thumbnails().c_str()));
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString path;
    EXPECT_FALSE(next.RequestImage(kuid, 1, 0, 256, accessor, path));
    EXPECT_STREQ(path.Text(), "kuid 600 1-1-0-256.jpg");
    // One download from Fetch() and one for the running request; the new cache added none.
    EXPECT_EQ(m_downloads.Count(), 2u);

    // A damaged index reads as empty: the picture is fetched again.
    WriteFile(fs::path(Thumbnails()) / "cache.chump", "not a soup");
    KOBAssetImageCache damaged(CXString(Thumbnails().c_str()));
    // The path still holds the name from the previous answer, so finding it empty shows that a
    // cache without a usable index clears it and offers no old picture.
    EXPECT_TRUE(damaged.RequestImage(kuid, 1, 0, 256, accessor, path));
    EXPECT_TRUE(path.IsEmpty());
}

TEST_F(AssetImageCache, RequestsFromManyThreadsWhileTheMainThreadServices)
{
    std::atomic<bool> stop{false};
    std::thread service([&] {
        while (!stop.load()) {
            m_cache->Service();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> askers;
    for (int t = 0; t < 4; ++t) {
        askers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                CXAutoReference<HolvarAssetAccessor> accessor;
                CXString path;
                // Ten KUIDs times two kinds make 20 different pictures, below the pending limit,
                // so none is refused for lack of room. The other requests join a running download
                // or find a fresh picture, as the clock never moves here.
                m_cache->RequestImage(KUID(700, i % 10, 0), 1 + (t & 1), 0, 256, accessor, path);
            }
        });
    }
    // Twenty pictures in all; bounded in real time should one never be asked for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (size_t done = 0; done < 20 && std::chrono::steady_clock::now() < deadline;) {
        const size_t count = m_downloads.Count();
        // Tasks are finished as they appear, while other threads are still asking, so requests
        // meet pictures in both states: pending and stored.
        for (; done < count; ++done)
            m_downloads.Task(done)->Finish(m_temp / "download.jpg");
        if (done >= 20)
            break;
        std::this_thread::yield();
    }
    // The askers end before the service thread is stopped, so Service() overlaps with their
    // requests to the last.
    for (std::thread& asker : askers)
        asker.join();
    stop.store(true);
    service.join();
    EXPECT_EQ(m_downloads.Count(), 20u);
    // The service thread may stop before collecting the last finished tasks, so the pending count
    // is certain to be zero only after this call.
    m_cache->CancelAll();
    EXPECT_EQ(m_cache->PendingCount(), 0u);
}

} // namespace
