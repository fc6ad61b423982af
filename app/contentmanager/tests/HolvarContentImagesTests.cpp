/*
 * Tests a thumbnail loader that answers from its cache at once and fetches misses on a thread of
 * its own, using a scripted source. A test calls GetThumbnail, gets null on a miss, waits with
 * WaitUntilIdle and asks again for the picture. The fake source runs on the loader's thread while
 * the test's thread steers it, so they share its fields under one mutex and one condition
 * variable. Where the number of waiting requests matters, the source is first held inside one
 * request, so that the queue stands still while it is counted.
 */
#include "thumbnails/HolvarContentImages.h"

#include "thumbnails/ContentThumbnailSource.h"

#include "draw/UIBitmap.h"
#include "tree/UIElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

// A 2 x 1 TGA, top row first: one red pixel, one blue.
std::vector<uint8_t> TinyTGA()
{
    const uint8_t pixels[] = {0, 0, 255, 255, 0, 0}; // blue, green, red per pixel
    std::vector<uint8_t> file(18 + sizeof pixels, 0);
    // In the TGA header, type 2 is uncompressed true colour, bytes 12 and 14 are the low bytes of
    // width and height, 24 is the bits per pixel, and 0x20 puts the first row at the top. The zero
    // bytes mean no image id and no colour map, so the pixels start right at offset 18.
    file[2] = 2;
    file[12] = 2;
    file[14] = 1;
    file[16] = 24;
    file[17] = 0x20;
    std::copy(std::begin(pixels), std::end(pixels), file.begin() + 18);
    return file;
}

class SignalledWait : public ContentThumbnailWait
{
public:
    explicit SignalledWait(std::shared_ptr<std::atomic<bool>> flag) : m_flag(std::move(flag)) {}
    bool IsSignalled() override { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

// Answers by KUID: a picture file, a started generation, or nothing; can hold
// the loader inside a request until released.
class FakeSource : public ContentThumbnailSource
{
public:
    enum Mode
    {
        kFile,
        kGenerate,
        kNothing,
        kBroken
    };

    // Runs on the loader's thread. The asset is recorded on entry, before the gate, so Asked()
    // gives the order in which requests were begun. The mode is looked up after the gate, so a
    // SetMode made during a hold still takes effect.
    Reply RequestThumbnail(const KUID& asset, int32_t kind, int32_t size) override
    {
        EXPECT_EQ(kind, 3);
        EXPECT_EQ(size, 240);
        std::unique_lock<std::mutex> hold(lock);
        asked.push_back(asset);
        inside = true;
        changed.notify_all();
        // The limit lets the loader's thread go on after 5 seconds if a test returns early with
        // the source still held.
        changed.wait_for(hold, std::chrono::seconds(5), [&] { return !gated; });
        inside = false;
        // Left as it is, with no path and no wait, this is the answer for kNothing.
        Reply reply;
        const Mode mode = modes.count(asset) ? modes[asset] : fallback;
        if (mode == kFile || mode == kBroken)
            reply.path = CXString(mode == kFile ? "thumbnail_0.tga" : "thumbnail_0.jpg");
        if (mode == kGenerate)
            reply.wait = std::make_unique<SignalledWait>(generated);
        return reply;
    }
    // Reading succeeds for kBroken too, with 40 bytes that are no picture, so that case fails in
    // decoding and not in reading.
    bool ReadAssetFile(const KUID& asset, const CXString& path, std::vector<uint8_t>& bytes) override
    {
        (void)asset;
        if (path.EqualsText("thumbnail_0.jpg"))
            bytes.assign(40, 0x5A);
        else
            bytes = TinyTGA();
        return true;
    }

    void Hold()
    {
        std::lock_guard<std::mutex> hold(lock);
        gated = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(lock);
        gated = false;
        // The gate and WaitInside sleep on the same condition variable with different predicates,
        // so every waiter has to be woken.
        changed.notify_all();
    }
    // Returns true once a request is in progress in the source, or false after 5 seconds.
    bool WaitInside()
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(5), [&] { return inside; });
    }
    std::vector<KUID> Asked()
    {
        std::lock_guard<std::mutex> hold(lock);
        return asked;
    }
    void SetMode(const KUID& asset, Mode mode)
    {
        std::lock_guard<std::mutex> hold(lock);
        modes[asset] = mode;
    }

    std::mutex lock;
    std::condition_variable changed;
    bool gated = false;
    bool inside = false;
    std::vector<KUID> asked;
    std::map<KUID, Mode> modes;
    Mode fallback = kFile;
    // Every wait handed out shares this one flag, so setting it ends all generations together. It
    // is atomic because waits read it without taking the lock.
    std::shared_ptr<std::atomic<bool>> generated = std::make_shared<std::atomic<bool>>(false);
};

class CountingView : public UIElement
{
public:
    void Invalidate() override { ++redraws; }
    int redraws = 0;
};

KUID Asset(int32_t n)
{
    return KUID(400, n, 0);
}

class ThumbnailLoaderTest : public ::testing::Test
{
protected:
    // Declared before the loader, so it is destroyed after it: the loader is built on this source
    // and calls it from its thread.
    FakeSource source;
    HolvarContentImages loader{source};
};

TEST_F(ThumbnailLoaderTest, AMissQueuesARequestEveryTimeUntilServed)
{
    source.Hold();
    EXPECT_EQ(loader.GetThumbnail(Asset(1), nullptr), nullptr);
    ASSERT_TRUE(source.WaitInside());
    EXPECT_EQ(loader.GetThumbnail(Asset(2), nullptr), nullptr);
    EXPECT_EQ(loader.GetThumbnail(Asset(2), nullptr), nullptr);
    EXPECT_EQ(loader.QueuedCount(), 3u) << "the one being served, then two for the same asset";
    source.Release();
    ASSERT_TRUE(loader.WaitUntilIdle(5000));
    const std::shared_ptr<UIBitmap> picture = loader.GetThumbnail(Asset(2), nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 2);
    EXPECT_EQ(picture->Height(), 1);
    // Premultiplied BGRA: the red pixel has red in the third byte.
    EXPECT_EQ(picture->GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(picture->GetPixel(1, 0), 0xFF0000FFu);
}

TEST_F(ThumbnailLoaderTest, OnlyTheNewest64RequestsAreKept)
{
    source.Hold();
    loader.GetThumbnail(Asset(0), nullptr);
    // Asset 0 must be out of the waiting list before the others arrive, or it would be the oldest
    // one there and be dropped.
    ASSERT_TRUE(source.WaitInside());
    for (int32_t n = 1; n < 100; ++n)
        loader.GetThumbnail(Asset(n), nullptr);
    // All 100 are still counted, so the cut to 64 is not made as requests are added.
    EXPECT_EQ(loader.QueuedCount(), 100u);
    source.Release();
    ASSERT_TRUE(loader.WaitUntilIdle(5000));

    // Asset 0 was already being served. Of the 99 behind it the newest 64 stay, which are 36 to
    // 99, and they are served oldest first. With asset 0 that makes the 65 pictures counted below.
    std::vector<KUID> expected = {Asset(0)};
    for (int32_t n = 36; n < 100; ++n)
        expected.push_back(Asset(n));
    EXPECT_EQ(source.Asked(), expected) << "assets 1 to 35 were dropped, oldest first";
    EXPECT_EQ(loader.CachedCount(), 65u);
}

TEST_F(ThumbnailLoaderTest, The257thPictureClearsTheCacheButHeldPicturesStayValid)
{
    for (int32_t n = 0; n < 256; ++n) {
        loader.GetThumbnail(Asset(n), nullptr);
        // Draining after every 50 requests keeps the queue below its limit of 64, so none of the
        // 256 is dropped. The last drain in the loop comes at n = 249, which leaves six requests
        // for the wait after it.
        if (n % 50 == 49) {
            ASSERT_TRUE(loader.WaitUntilIdle(5000));
        }
    }
    ASSERT_TRUE(loader.WaitUntilIdle(5000));
    ASSERT_EQ(loader.CachedCount(), 256u) << "256 pictures are kept";
    const std::shared_ptr<UIBitmap> held = loader.GetThumbnail(Asset(7), nullptr);
    ASSERT_NE(held, nullptr);

    // The new picture does not survive the clear it causes: the count afterwards is 0, not 1.
    loader.GetThumbnail(Asset(1000), nullptr);
    ASSERT_TRUE(loader.WaitUntilIdle(5000));
    EXPECT_EQ(loader.CachedCount(), 0u) << "the 257th picture cleared them all";
    EXPECT_EQ(held->Width(), 2) << "the drawing side keeps its picture";
    EXPECT_EQ(held->GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(loader.GetThumbnail(Asset(7), nullptr), nullptr) << "asked for again after the clear";
    ASSERT_TRUE(loader.WaitUntilIdle(5000));
    EXPECT_NE(loader.GetThumbnail(Asset(7), nullptr), nullptr);
    EXPECT_EQ(loader.CachedCount(), 1u);
}

TEST_F(ThumbnailLoaderTest, AGeneratedThumbnailRedrawsItsViewsAndIsLoadedOnTheRetry)
{
    CountingView view;
    auto gone = std::make_unique<CountingView>();
    source.SetMode(Asset(5), FakeSource::kGenerate);
    EXPECT_EQ(loader.GetThumbnail(Asset(5), &view), nullptr);
    ASSERT_TRUE(loader.WaitUntilIdle(5000));
    EXPECT_EQ(loader.PendingCount(), 1u);
    // A miss during a generation adds the view to those watching but does not ask the source
    // again.
    EXPECT_EQ(loader.GetThumbnail(Asset(5), gone.get()), nullptr);
    EXPECT_EQ(loader.QueuedCount(), 0u) << "waiting for the generation, nothing queued";
    EXPECT_EQ(loader.WatchedCount(), 2u);

    loader.NotifyViews();
    EXPECT_EQ(view.redraws, 0) << "not signalled yet";
    // The loader was given a plain pointer to this view. Destroying it before the signal checks
    // that NotifyViews does not call a view that has gone.
    gone.reset();
    source.generated->store(true);
    source.SetMode(Asset(5), FakeSource::kFile);
    loader.NotifyViews();
    EXPECT_EQ(view.redraws, 1);
    EXPECT_EQ(loader.PendingCount(), 0u);
    EXPECT_EQ(loader.WatchedCount(), 0u) << "nothing left to wait for";

    EXPECT_EQ(loader.GetThumbnail(Asset(5), &view), nullptr);
    ASSERT_TRUE(loader.WaitUntilIdle(5000));
    EXPECT_NE(loader.GetThumbnail(Asset(5), &view), nullptr);
    // One request started the generation and one fetched the file. The miss in between is not
    // among them.
    EXPECT_EQ(source.Asked().size(), 2u);
}

TEST_F(ThumbnailLoaderTest, AssetsWithoutAPictureAreCachedAsNone)
{
    struct Case
    {
        FakeSource::Mode mode;
        bool generationEnds;
    };
    // Nothing at all; an undecodable file; a generation that ends without a file.
    const Case cases[] = {{FakeSource::kNothing, false}, {FakeSource::kBroken, false}, {FakeSource::kGenerate, true}};
    int32_t n = 10;
    for (const Case& c : cases) {
        const KUID asset = Asset(n++);
        source.SetMode(asset, c.mode);
        // The flag is shared by all cases, so it has to be cleared before each one.
        source.generated->store(false);
        loader.GetThumbnail(asset, nullptr);
        ASSERT_TRUE(loader.WaitUntilIdle(5000));
        if (c.generationEnds) {
            source.generated->store(true);
            loader.GetThumbnail(asset, nullptr); // queued with the finished flag
            ASSERT_TRUE(loader.WaitUntilIdle(5000));
        }
        // Null alone does not tell a known lack of a picture from a plain miss. The unchanged
        // queue and the unchanged number of requests do.
        const size_t asked = source.Asked().size();
        EXPECT_EQ(loader.GetThumbnail(asset, nullptr), nullptr);
        EXPECT_EQ(loader.QueuedCount(), 0u) << "cached as none, not asked again";
        EXPECT_EQ(source.Asked().size(), asked);
    }
}

TEST_F(ThumbnailLoaderTest, ShutdownStopsTheThreadAndRefusesNewRequests)
{
    loader.GetThumbnail(Asset(1), nullptr);
    ASSERT_TRUE(loader.WaitUntilIdle(5000));
    loader.Shutdown();
    EXPECT_EQ(loader.CachedCount(), 0u);
    EXPECT_EQ(loader.GetThumbnail(Asset(2), nullptr), nullptr);
    EXPECT_EQ(loader.QueuedCount(), 0u);
}

} // namespace
