/*
 * Takes texture resources through loading, failure, release, sweeping and a restarted render
 * server, and checks what is left after each. A test writes its files into the asset folder and
 * gives a resource a source; GetTexture then loads on demand through the static cache, which the
 * fixture clears before and after. The fake client records loads and binds, so a cache hit shows
 * as a load count that does not grow. Giving back the server objects plays the restart, after
 * which a live texture must gain a new handle and its picture again.
 */
#include "AssetFolder.h"
#include "FakeRenderClient.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "lifetime/AutoReleasingResource.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/HolvarTextureResource.h"
#include "textures/TextureCache.h"
#include "textures/TextureFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <fstream>
#include <thread>

using namespace restest;
using namespace texturefile;

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Lets a name contain subfolders. The stream closes when the function returns, so the file is
    // then complete.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An uncompressed 32-bit TGA, top row first.
std::vector<uint8_t> Tga(uint16_t width, uint16_t height, const std::vector<uint32_t>& argb)
{
    // Width and height are stored low byte first: 300 becomes 44, then 1.
    std::vector<uint8_t> b = {0,
                              0,
                              2,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              uint8_t(width),
                              uint8_t(width >> 8),
                              uint8_t(height),
                              uint8_t(height >> 8),
                              32,
                              0x28};
    // Pixels also go low byte first, so 0xFF102030 is written as 30 20 10 FF. The caller must pass
    // width times height values; the count is not checked here.
    for (uint32_t p : argb)
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(p >> (8 * i)));
    return b;
}

class TextureResources : public ::testing::Test
{
protected:
    void SetUp() override { TextureCache::Clear(); }
    void TearDown() override { TextureCache::Clear(); }
    void Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        WriteBytes((m_folder.Root() / name).string(), bytes);
    }

    AssetFolder m_folder{"vosk-texres"};
    const CXAutoReference<HolvarAssetAccessor>& m_accessor = m_folder.Reference();
    FakeRenderClient m_client;
};

} // namespace

TEST_F(TextureResources, AMissingFileFailsOnceAndIsNotAskedForAgain)
{
    HolvarTextureResource r;
    r.SetSource(m_accessor.Get(), CXString("missing.texture"), false);
    // True before anything was read: a resource counts as loaded until a load has failed.
    EXPECT_TRUE(r.IsLoaded());
    LogCapture capture;
    EXPECT_FALSE(r.GetTexture(0));
    // Take also empties the capture, so the second Take sees just what the second request logged.
    // Silence there shows the file was not tried again.
    EXPECT_FALSE(capture.Take().empty());
    EXPECT_FALSE(r.GetTexture(0));
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_FALSE(r.IsLoaded());
    EXPECT_TRUE(r.IsLoadFinished(false)) << "failed is finished";
    // A failed resource still gives a usable colour of ones, while its size below becomes 0 by 0.
    float colour[4];
    r.GetColour(0, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[3], 1.0f);
    int32_t w = -1, h = -1;
    r.GetSize(0, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // A new source clears the failure.
    Write("there.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 8, 8, 1)));
    r.SetSource(m_accessor.Get(), CXString("there.texture"), false);
    EXPECT_TRUE(r.GetTexture(0));
}

TEST_F(TextureResources, AReleasedResourceGetsTheSameTextureBackWhileTheCacheHoldsIt)
{
    Write("a.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 8, 8, 1)));
    HolvarTextureResource r;
    r.SetSource(m_accessor.Get(), CXString("a.texture"), false);
    // Holding this reference keeps the texture alive across Release, so the later pointer
    // comparison cannot match a new texture at a reused address.
    CXAutoReference<ClientTexture> first = r.GetTexture(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(r.IsListed()) << "a load with data lists the resource";
    EXPECT_TRUE(r.IsLoadFinished(false));
    EXPECT_EQ(r.Release(), 1);
    EXPECT_FALSE(r.IsListed());
    EXPECT_EQ(r.GetTexture(0).Get(), first.Get());
    // Still the first load, so the texture came back from the cache and not from the file.
    EXPECT_EQ(m_client.loads.size(), 1u);
    CXString text;
    r.Describe(text);
    // The location depends on where the test folder lies, so the expected text is built from the
    // accessor's own answer.
    CXString location;
    m_accessor->GetLocationString(location);
    EXPECT_STREQ(text.Text(),
                 CXString::Format("HolvarTextureResource{HolvarAssetAccessor{%s} a.texture}", location.Text()).Text());
    // The copy loads its own on demand (from the cache).
    HolvarTextureResource copy(r);
    EXPECT_EQ(copy.GetTexture(0).Get(), first.Get());
}

TEST_F(TextureResources, AResourceShowingPastAClearedCacheGivesItsPictureOnARestartedServer)
{
    SettingsScope settings(2, false);
    Write("shown.texture", WriteTextureFile(MakeTextureImage(6, kFormatRGBA, 16, 16, 1)));
    HolvarTextureResource r;
    r.SetSource(m_accessor.Get(), CXString("shown.texture"), false);
    ASSERT_TRUE(r.GetTexture(0));
    ASSERT_EQ(m_client.loads.size(), 1u);
    // The resource keeps its texture, but the cache no longer knows it, so the reload cannot rely
    // on a cache entry.
    TextureCache::Clear();
    ResourceRenderClient::GiveBackServerObjects();
    // Forgets the binds made on the old server, so the single one counted below belongs to the
    // restart.
    m_client.binds.clear();

    const CXAutoReference<ClientTexture> texture = r.GetTexture(0);
    ASSERT_TRUE(texture);
    const uint64_t handle = texture->GetServerHandle();
    ASSERT_EQ(m_client.loads.size(), 2u) << "its picture is loaded on the new server";
    const FakeRenderClient::Load& load = m_client.loads[1];
    EXPECT_EQ(load.buffer->GetDesc().width, 16);
    // 16 pixels halve through 8, 4 and 2 down to 1, which makes five levels. The first bytes
    // expected of them are 0, 16, 32, 48 and 64.
    EXPECT_EQ(load.residentLevels, 5);
    for (int32_t level = 0; level < load.residentLevels; ++level)
        EXPECT_EQ(load.firstBytes[size_t(level)][0], uint8_t(level * 16)) << level;
    EXPECT_EQ(texture->GetBuffer().Get(), load.buffer);
    ASSERT_EQ(m_client.binds.size(), 1u);
    EXPECT_EQ(m_client.binds[0].first, handle) << "bound to the texture the server draws";
}

TEST_F(TextureResources, APlainPictureBindsItsPixelsAgainOnEveryRestartedServerAndPastAClearedCache)
{
    // Gives all 64 pixels different colours. The largest product, 63 * 0x030507, stays below 2^24,
    // so the alpha byte remains 0xFF.
    std::vector<uint32_t> argb(8 * 8);
    for (uint32_t i = 0; i < argb.size(); ++i)
        argb[i] = 0xFF000000u | (i * 0x030507u);
    Write("pic.tga", Tga(8, 8, argb));
    HolvarTextureResource r;
    r.SetSource(m_accessor.Get(), CXString("pic.tga"), true);
    const CXAutoReference<ClientTexture> texture = r.GetTexture(0);
    ASSERT_TRUE(texture);
    ASSERT_EQ(m_client.loads.size(), 1u);
    // A copy, because the client's list of loads grows with each restart while this stays the
    // yardstick.
    const std::vector<uint8_t> first = m_client.loads[0].pixels;
    ASSERT_EQ(first.size(), 8u * 8 * 4);
    // Pixel 9 is row 1, column 1 of an 8 wide picture, and its lowest byte is 9 * 7 = 63.
    EXPECT_EQ(first[4 * 9], uint8_t(9 * 0x07)) << "the picture's own pixels";

    // A stop and start, then a cleared cache between two more: the same pixels each time.
    const auto restart = [&](const char* when) {
        // Names the restart in failure messages. A failing ASSERT leaves just this lambda, so the
        // calls after it still run.
        SCOPED_TRACE(when);
        const size_t before = m_client.loads.size();
        const uint64_t old = texture->PeekServerHandle();
        ResourceRenderClient::GiveBackServerObjects();
        // Peek reads the handle without creating one. GetServerHandle here would bind the picture
        // again and hide the 0.
        EXPECT_EQ(texture->PeekServerHandle(), 0u);
        const uint64_t handle = texture->GetServerHandle();
        EXPECT_NE(handle, 0u);
        EXPECT_NE(handle, old);
        ASSERT_EQ(m_client.loads.size(), before + 1) << "bound again on the new server";
        EXPECT_EQ(m_client.loads.back().pixels, first);
        EXPECT_EQ(texture->GetBuffer().Get(), m_client.loads.back().buffer);
        ASSERT_FALSE(m_client.binds.empty());
        EXPECT_EQ(m_client.binds.back().first, handle);
        EXPECT_EQ(texture->nominalWidth.load(), 8);
    };
    restart("a restarted server");
    // With both the file and the cache entry gone, the pixels can come only from what the live
    // texture keeps.
    std::filesystem::remove(m_folder.Root() / "pic.tga");
    TextureCache::Clear();
    EXPECT_EQ(TextureCache::CountEntries(), 0u);
    restart("past a cleared cache, its file gone");
    // Run once more to show that binding again does not use up the kept pixels.
    restart("a second restart past the clear");
    EXPECT_EQ(r.GetTexture(0).Get(), texture.Get()) << "the resource still shows the same texture";
}

TEST_F(TextureResources, LegacyAssetsLoadPlainImagesWithinTheirLimits)
{
    std::vector<uint32_t> big(300 * 20, 0xFF102030u);
    Write("big.tga", Tga(300, 20, big));
    Write("tiny.tga", Tga(4, 4, std::vector<uint32_t>(16, 0xFF000000u)));
    // One half-transparent pixel is enough for kind 3, although the others are fully clear or
    // solid. The mask below has just those two extremes and gets kind 2; the all-solid tiny
    // picture gets 1.
    Write("semi.tga", Tga(2, 2, {0x80000000u, 0xFF000000u, 0x00000000u, 0xFF000000u}));
    Write("mask.tga", Tga(2, 2, {0x00000000u, 0xFF000000u, 0x00000000u, 0xFF000000u}));
    LogCapture capture;
    HolvarTextureResource r;
    r.SetSource(m_accessor.Get(), CXString("big.tga"), true);
    EXPECT_FALSE(r.GetTexture(0));
    // Taken before the next source is set, so the first line belongs to the refused picture.
    const auto lines = capture.Take();
    ASSERT_FALSE(lines.empty());
    CXString location;
    m_accessor->GetLocationString(location);
    EXPECT_EQ(lines[0].text,
              CXString::Format("source image texture file 'big.tga' is too large for '%s'", location.Text()).Text());
    // The same resource is used again after its failure, which works because a new source starts
    // it afresh.
    r.SetSource(m_accessor.Get(), CXString("tiny.tga"), true);
    CXAutoReference<ClientTexture> tiny = r.GetTexture(0);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->nominalWidth.load(), 8) << "enlarged to 8";
    EXPECT_EQ(m_client.loads.back().pixels.size(), 8u * 8 * 4);
    EXPECT_EQ(tiny->alphaKind.load(), 1);
    r.SetSource(m_accessor.Get(), CXString("semi.tga"), true);
    EXPECT_EQ(r.GetTexture(0)->alphaKind.load(), 3);
    r.SetSource(m_accessor.Get(), CXString("mask.tga"), true);
    EXPECT_EQ(r.GetTexture(0)->alphaKind.load(), 2);
    // Without the legacy rule a plain image is an unknown kind.
    Write("other.tga", Tga(4, 4, std::vector<uint32_t>(16, 0xFF000000u)));
    // A fresh resource and a name not loaded before, so neither an old failure nor a cached
    // texture decides the result.
    HolvarTextureResource modern;
    modern.SetSource(m_accessor.Get(), CXString("other.tga"), false);
    EXPECT_FALSE(modern.GetTexture(0));
}

TEST_F(TextureResources, TheSweepDropsAnUnusedTextureAndThePurgeThenForgetsIt)
{
    ClockScope clock;
    Write("swept.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 8, 8, 1)));
    HolvarTextureResource r;
    r.SetSource(m_accessor.Get(), CXString("swept.texture"), false);
    ASSERT_TRUE(r.GetTexture(0));
    EXPECT_EQ(TextureCache::CountEntries(), 1u);
    ReleaseUnusedResources();
    // Moves the test clock instead of waiting, so the second sweep finds the texture eleven
    // seconds unused.
    clock.AdvanceSeconds(11);
    ReleaseUnusedResources();
    EXPECT_FALSE(r.IsListed());
    // Has to follow the sweep: while the resource holds the texture, the cache entry is in use and
    // stays.
    TextureCache::PurgeUnused();
    EXPECT_EQ(TextureCache::CountEntries(), 0u);
    EXPECT_TRUE(r.GetTexture(0)) << "the next use loads again";
    // Two loads, where a plain release gets by with one, because the purge removed the cache entry
    // as well.
    EXPECT_EQ(m_client.loads.size(), 2u);
}

TEST_F(TextureResources, ResourcesDestroyedWhileTheSweepRunsAreNeverReleasedHalfGone)
{
    Write("race.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 8, 8, 1)));
    // Atomic because this thread writes it while the sweeper reads it.
    std::atomic<bool> stop{false};
    std::thread sweeper([&] {
        while (!stop.load())
            ReleaseAllUnusedResources();
    });
    for (int i = 0; i < 200; ++i) {
        auto* r = new HolvarTextureResource();
        r->SetSource(m_accessor.Get(), CXString("race.texture"), false);
        // The load is what puts the resource on the list; without it the sweeper would have
        // nothing to collide with.
        r->GetTexture(0);
        // May run while the sweeper is walking the list, so destruction must take the resource off
        // it without a sweep seeing it half destroyed. The 200 rounds give the two threads many
        // chances to overlap.
        delete r;
    }
    // Must come before the join, or the sweeper would loop for ever and the join would not return.
    stop.store(true);
    sweeper.join();
    // Read after the join, when no sweep can still be changing the list.
    EXPECT_EQ(CountListedResources(), 0u);
}
