/*
 * Writes texture files of chosen versions, formats and sizes into a temporary asset, opens them
 * through the texture cache, and checks what reached a fake render client that records loads and
 * binds. The usual path is Write, then Open, then a look at m_client.loads and m_client.binds.
 * Many tests go on to stop the server with GiveBackServerObjects, ask for more levels with
 * StreamRequest or clear the cache, some of it from a second thread, and check what a held texture
 * then shows. The last tests decode file bytes directly, with no cache or client.
 */
#include "FakeRenderClient.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/TextureCache.h"
#include "textures/TextureFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <atomic>
#include <array>

using namespace restest;
using namespace texturefile;

namespace {

// Makes the parent folder first, since opening an ofstream does not create one. An existing file
// of the same name is replaced, as the stream truncates it.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Overwrites four bytes in place and does not grow the vector, so at + 4 must not pass its end.
// memcpy copes with an offset that is not aligned and writes the value in the machine's byte
// order.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
}

// Gives each test an empty cache, its own asset folder and a client that records what is loaded.
// The cache is shared by the tests, so it is cleared on both sides of each: an entry left behind
// would change the counts they compare.
class TextureFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TextureCache::Clear();
        m_accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString((m_temp / "asset").c_str()), CXString("")));
        std::filesystem::create_directories(m_temp / "asset");
    }
    void TearDown() override { TextureCache::Clear(); }

    void Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        WriteBytes(m_temp / ("asset/" + std::string(name)), bytes);
    }
    // A null result is how a failed open shows. The returned reference is the test's hold on the
    // texture; dropping it leaves the entry to the cache.
    CXAutoReference<ClientTexture> Open(const char* name, uint32_t flags = 0)
    {
        return TextureCache::Open(m_accessor.Get(), CXString(name), flags);
    }
    // The accessor's own text for where the asset lies, which the log messages quote. Expected
    // messages are built from it because the folder is a temporary one.
    std::string Location()
    {
        CXString location;
        m_accessor->GetLocationString(location);
        return location.Text();
    }

    vosktest::TempFolder m_temp{"vosk-textures"};
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    // Declared last and so destroyed first. Constructing it is enough for the tests to find their
    // loads and binds here.
    FakeRenderClient m_client;
};

} // namespace

TEST_F(TextureFiles, VersionsFourToSixOfEachFormatAndACubeLoad)
{
    // With the second setting false a texture loads with all its levels at once; with true a large
    // one starts small and grows on request.
    SettingsScope settings(2, false);
    struct Case
    {
        uint32_t version;
        uint32_t format;
        uint32_t slices;
        int32_t serverFormat;
        // Average red as the texture shows it: the byte 51 becomes 51 / 255 = 0.2, while a
        // version-4 file gives 1.0 though its image is given 51 as well.
        float red;
    };
    const Case cases[] = {
        {4, kFormatDXT1, 1, texformat::kDXT1RGBA, 1.0f}, {5, kFormatDXT1, 1, texformat::kDXT1RGBA, 0.2f},
        {6, kFormatDXT1, 1, texformat::kDXT1RGBA, 0.2f}, {4, kFormatRGBA, 1, texformat::kB8G8R8A8, 1.0f},
        {5, kFormatRGBA, 1, texformat::kB8G8R8A8, 0.2f}, {6, kFormatRGBA, 1, texformat::kB8G8R8A8, 0.2f},
        {6, kFormatDXT5, 6, texformat::kDXT5RGBA, 0.2f}, {6, kFormatDXT3, 1, texformat::kDXT3RGBA, 0.2f},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each image is filled with level * 16 + slice, so one byte tells which image arrived:
        // level 2 of slice 3 reads 35.
        TextureImage image = MakeTextureImage(c.version, c.format, 32, 16, c.slices);
        image.averageColour[0] = 51;
        image.alphaKind = 2;
        const std::string name = "t" + std::to_string(n++) + ".texture";
        Write(name.c_str(), WriteTextureFile(image));
        // Emptied for each case, so loads[0] below is this case's load and a size of 1 means the
        // file was read once.
        m_client.loads.clear();
        CXAutoReference<ClientTexture> texture = Open(name.c_str());
        ASSERT_TRUE(texture) << name;
        ASSERT_EQ(m_client.loads.size(), 1u);
        const FakeRenderClient::Load& load = m_client.loads[0];
        const E2::TextureDesc& desc = load.buffer->GetDesc();
        EXPECT_EQ(desc.pixelFormat, c.serverFormat) << name;
        EXPECT_EQ(desc.kind, c.slices == 6 ? texformat::kKindCube : texformat::kKind2D) << name;
        EXPECT_EQ(desc.arrayCount, int32_t(c.slices)) << name;
        EXPECT_EQ(desc.width, 32);
        EXPECT_EQ(desc.height, 16);
        EXPECT_EQ(desc.mipCount, 6) << "32x16 down to 1x1";
        EXPECT_EQ(desc.imageFlag, 2);
        EXPECT_EQ(load.buffer->GetSampler().addressU, ResourceSamplerDesc::kRepeat);
        EXPECT_EQ(load.buffer->GetSampler().addressW, ResourceSamplerDesc::kClampToEdge);
        // Every image reached the server where it belongs.
        for (int32_t level = 0; level < load.residentLevels; ++level)
            for (uint32_t s = 0; s < c.slices; ++s)
                EXPECT_EQ(load.firstBytes[size_t(level)][s], uint8_t(level * 16 + s)) << name << " " << level;
        EXPECT_FLOAT_EQ(texture->averageColour[0].load(), c.red) << name;
        EXPECT_EQ(texture->alphaKind.load(), 2);
        EXPECT_STREQ(texture->GetName().Text(), name.c_str());
    }
}

TEST_F(TextureFiles, A2048TextureLoads64WithSevenLevelsThenStreamsInAllTwelve)
{
    SettingsScope settings(2, true);
    // 2048 down to 1 is twelve levels. The first five are left out, 2048 >> 5 = 64, and 64 down to
    // 1 makes the seven that load.
    Write("big.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 2048, 2048, 1)));
    CXAutoReference<ClientTexture> texture = Open("big.texture");
    ASSERT_TRUE(texture);
    ASSERT_EQ(m_client.loads.size(), 1u);
    const FakeRenderClient::Load& first = m_client.loads[0];
    EXPECT_EQ(first.buffer->GetDesc().width, 64);
    EXPECT_EQ(first.buffer->GetDesc().height, 64);
    EXPECT_EQ(first.residentLevels, 7);
    EXPECT_EQ(first.fullLevels, 12);
    EXPECT_EQ(first.fullWidth, 2048);
    EXPECT_EQ(first.firstBytes[0][0], uint8_t(5 * 16)) << "resident level 0 is the file's level 5";
    ASSERT_FALSE(m_client.binds.empty());
    EXPECT_TRUE(m_client.binds.back().second) << "a streamed texture is bound streamable";
    EXPECT_EQ(texture->nominalWidth.load(), 2048);

    // The file is read again from level 0, and the larger buffer takes the place of the small one
    // in the same ClientTexture, so whoever holds it need not open it again.
    TextureCache::StreamRequest(texture->GetServerHandle(), 12);
    ASSERT_EQ(m_client.loads.size(), 2u);
    const FakeRenderClient::Load& second = m_client.loads[1];
    EXPECT_EQ(second.residentLevels, 12);
    EXPECT_EQ(second.buffer->GetDesc().width, 2048);
    EXPECT_EQ(second.firstBytes[0][0], 0);
    EXPECT_EQ(texture->GetBuffer().Get(), second.buffer) << "the same client texture shows the larger levels";
    // A handle the cache never saw does nothing.
    TextureCache::StreamRequest(texture->GetServerHandle() + 1000, 12);
    EXPECT_EQ(m_client.loads.size(), 2u);
}

TEST_F(TextureFiles, ACachedTextureGivenBackBeforeAServerStopsReadsItsFileAgainWhenNextUsed)
{
    SettingsScope settings(2, true);
    Write("big.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 2048, 2048, 1)));
    CXAutoReference<ClientTexture> texture = Open("big.texture");
    ASSERT_TRUE(texture);
    const uint64_t before = texture->GetServerHandle();
    ASSERT_NE(before, 0u);
    ASSERT_EQ(m_client.loads.size(), 1u);

    ResourceRenderClient::GiveBackServerObjects();
    // Peek reads the handle as it stands; GetServerHandle would make the texture again at once and
    // hide that it was given back.
    EXPECT_EQ(texture->PeekServerHandle(), 0u);
    EXPECT_EQ(m_client.loads[0].buffer->GetServerHandle(), 0u) << "the buffer gave its object back too";
    EXPECT_EQ(m_client.loads.size(), 1u) << "nothing is read until the texture is used";

    // This call does the work: it makes a new server object, reads the resident levels again and
    // binds them before it returns.
    const uint64_t after = texture->GetServerHandle();
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before);
    EXPECT_EQ(texture->GetServerHandle(), after) << "made again once";
    ASSERT_EQ(m_client.loads.size(), 2u);
    const FakeRenderClient::Load& again = m_client.loads[1];
    EXPECT_EQ(again.residentLevels, 7);
    EXPECT_EQ(again.buffer->GetDesc().width, 64);
    EXPECT_EQ(again.firstBytes[0][0], uint8_t(5 * 16)) << "the same file's levels";
    EXPECT_EQ(texture->GetBuffer().Get(), again.buffer);
    ASSERT_FALSE(m_client.binds.empty());
    EXPECT_EQ(m_client.binds.back(), std::make_pair(after, true));

    // The handle changed but the entry did not, so opening the name again costs no load.
    EXPECT_EQ(Open("big.texture").Get(), texture.Get()) << "still the cache's texture";
    EXPECT_EQ(m_client.loads.size(), 2u);
    // Streaming asks by the new handle; the old one names nothing.
    TextureCache::StreamRequest(before, 12);
    EXPECT_EQ(m_client.loads.size(), 2u);
    TextureCache::StreamRequest(after, 12);
    ASSERT_EQ(m_client.loads.size(), 3u);
    EXPECT_EQ(m_client.loads[2].residentLevels, 12);
}

// A texture opened while no server runs is the cache's all the same: its
// file is checked and kept (a broken one still fails), it names no server
// object, and the first use on a later server makes it there and reads it.
TEST_F(TextureFiles, ATextureOpenedWhileNoServerRanIsMadeAndReadOnTheNextServer)
{
    SettingsScope settings(2, true);
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 0x28};
    // 18 header bytes and 8 * 8 * 4 = 256 pixel bytes make a file of 274 bytes.
    tga.resize(tga.size() + 8 * 8 * 4, 0x80);
    Write("plain.tga", tga);
    Write("big.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 2048, 2048, 1)));
    std::vector<uint8_t> broken = WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 16, 16, 1));
    // One missing byte at the end is enough for the file to be refused.
    broken.resize(broken.size() - 1);
    Write("short.texture", broken);

    m_client.hasServer = false;
    LogCapture capture;
    CXAutoReference<ClientTexture> compiled = Open("big.texture");
    // Without kTextureOpenSourceImages a .tga name is refused as an unknown file type.
    CXAutoReference<ClientTexture> picture = Open("plain.tga", kTextureOpenSourceImages);
    ASSERT_TRUE(compiled);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(Open("short.texture")) << "a broken file fails without a server too";
    // Take empties the capture, so the check at the end of the test sees just what was logged
    // after this point.
    EXPECT_EQ(capture.Take().size(), 1u) << "only the broken file is a failure";
    // With no server the handle is 0 and nothing is loaded, yet the nominal sizes are already
    // known from the file.
    EXPECT_EQ(compiled->GetServerHandle(), 0u);
    EXPECT_EQ(picture->GetServerHandle(), 0u);
    EXPECT_EQ(compiled->nominalWidth.load(), 2048);
    EXPECT_EQ(picture->nominalHeight.load(), 8);
    EXPECT_TRUE(m_client.loads.empty());
    EXPECT_EQ(Open("big.texture").Get(), compiled.Get()) << "the cache's entry, not a failed one";

    // A server starting makes nothing by itself. Each texture is made when its handle is next
    // asked for, so the loads below come one at a time, first the compiled texture and then the
    // picture.
    m_client.hasServer = true;
    const uint64_t handle = compiled->GetServerHandle();
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(compiled->GetServerHandle(), handle) << "made once";
    ASSERT_EQ(m_client.loads.size(), 1u);
    EXPECT_EQ(m_client.loads[0].residentLevels, 7);
    EXPECT_EQ(m_client.loads[0].firstBytes[0][0], uint8_t(5 * 16)) << "the file's levels";
    EXPECT_EQ(compiled->GetBuffer().Get(), m_client.loads[0].buffer);
    ASSERT_FALSE(m_client.binds.empty());
    EXPECT_EQ(m_client.binds.back(), std::make_pair(handle, true));
    EXPECT_NE(picture->GetServerHandle(), 0u);
    ASSERT_EQ(m_client.loads.size(), 2u);
    EXPECT_EQ(m_client.loads[1].pixels.size(), 8u * 8u * 4u);
    EXPECT_EQ(picture->GetBuffer().Get(), m_client.loads[1].buffer);
    // Streaming finds the texture by the handle it was made with.
    TextureCache::StreamRequest(handle, 12);
    ASSERT_EQ(m_client.loads.size(), 3u);
    EXPECT_EQ(m_client.loads[2].residentLevels, 12);
    EXPECT_TRUE(capture.Take().empty());
}

// How many of the process's descriptors name the file.
int OpenDescriptors(const std::filesystem::path& file)
{
    int n = 0;
    std::error_code error;
    // Linux lists the process's open files as links in /proc/self/fd. Those links hold resolved
    // paths, and a temporary folder may itself be reached through a link, so the wanted path is
    // resolved before it is compared. The file must exist on disk, as it does in the tests that
    // call this.
    const std::filesystem::path wanted = std::filesystem::canonical(file, error);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // An error code of its own keeps a link that cannot be read from throwing, as when a
        // descriptor closes between the listing and this read.
        std::error_code linkError;
        if (std::filesystem::read_symlink(fd.path(), linkError) == wanted)
            ++n;
    }
    return n;
}

TEST_F(TextureFiles, ATextureKeptPastAClearedCacheReadsItsFileOnALaterServerAndClosesItWhenLetGo)
{
    SettingsScope settings(2, true);
    Write("kept.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 2048, 2048, 1)));
    const std::filesystem::path file = m_temp / "asset/kept.texture";
    CXAutoReference<ClientTexture> texture = Open("kept.texture");
    ASSERT_TRUE(texture);
    const uint64_t before = texture->GetServerHandle();
    ASSERT_EQ(OpenDescriptors(file), 1) << "the entry keeps its file open";
    // Clear empties the cache's list, but an entry whose texture is held lives on with it. From
    // here the test's reference is what keeps the file open.
    TextureCache::Clear();
    EXPECT_EQ(TextureCache::CountEntries(), 0u);
    EXPECT_EQ(OpenDescriptors(file), 1) << "the held texture keeps its entry";
    ResourceRenderClient::GiveBackServerObjects();
    ASSERT_EQ(m_client.loads.size(), 1u);

    const uint64_t after = texture->GetServerHandle();
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before);
    ASSERT_EQ(m_client.loads.size(), 2u) << "the file is read again for the new server";
    const FakeRenderClient::Load& again = m_client.loads[1];
    EXPECT_EQ(again.residentLevels, 7);
    EXPECT_EQ(again.buffer->GetDesc().width, 64);
    EXPECT_EQ(again.firstBytes[0][0], uint8_t(5 * 16)) << "the same file's levels";
    EXPECT_EQ(texture->GetBuffer().Get(), again.buffer);
    ASSERT_FALSE(m_client.binds.empty());
    EXPECT_EQ(m_client.binds.back(), std::make_pair(after, true));
    // A second stop and start reads it again just the same.
    ResourceRenderClient::GiveBackServerObjects();
    EXPECT_NE(texture->GetServerHandle(), 0u);
    ASSERT_EQ(m_client.loads.size(), 3u);
    EXPECT_EQ(texture->GetBuffer().Get(), m_client.loads[2].buffer);

    // The kept texture is no longer in the cache, so the name gets a second entry with a texture
    // of its own.
    CXAutoReference<ClientTexture> reopened = Open("kept.texture");
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened.Get(), texture.Get()) << "the cleared cache opens the file anew";
    // Given back before the clear: a held entry would outlive it, as the first one did, and its
    // descriptor would be counted below.
    reopened = CXAutoReference<ClientTexture>();
    TextureCache::Clear();
    EXPECT_EQ(OpenDescriptors(file), 1) << "an entry nobody holds goes with the clear";
    texture = CXAutoReference<ClientTexture>();
    EXPECT_EQ(OpenDescriptors(file), 0) << "the last holder letting go closes the file";
}

TEST_F(TextureFiles, ATextureKeptPastAClearedCacheStillStreamsItsLargerLevels)
{
    SettingsScope settings(2, true);
    Write("far.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 2048, 2048, 1)));
    Write("whole.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 2048, 2048, 1)));
    CXAutoReference<ClientTexture> texture = Open("far.texture");
    // A full-quality texture does not stream, so this one is the counterpart to far.texture: both
    // are held past the clear and asked for twelve levels.
    CXAutoReference<ClientTexture> whole = Open("whole.texture", kTextureOpenFullQuality);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(whole);
    ASSERT_EQ(m_client.loads.size(), 2u);
    TextureCache::Clear();
    ASSERT_EQ(TextureCache::CountEntries(), 0u);

    // Requests are matched by handle, and a texture kept past a clear is still found that way
    // although the cache counts no entries.
    TextureCache::StreamRequest(texture->GetServerHandle(), 12);
    ASSERT_EQ(m_client.loads.size(), 3u) << "the kept file is read for the larger levels";
    EXPECT_EQ(m_client.loads[2].residentLevels, 12);
    EXPECT_EQ(m_client.loads[2].buffer->GetDesc().width, 2048);
    EXPECT_EQ(texture->GetBuffer().Get(), m_client.loads[2].buffer);
    TextureCache::StreamRequest(whole->GetServerHandle(), 12);
    TextureCache::StreamRequest(0, 12);
    TextureCache::StreamRequest(texture->GetServerHandle() + 1000, 12);
    EXPECT_EQ(m_client.loads.size(), 3u) << "a full-quality texture, handle 0 and an unknown one stream nothing";

    // On a later server it streams by its new handle, and not by the old one.
    const uint64_t before = texture->GetServerHandle();
    ResourceRenderClient::GiveBackServerObjects();
    const uint64_t after = texture->GetServerHandle();
    ASSERT_EQ(m_client.loads.size(), 4u);
    TextureCache::StreamRequest(before, 12);
    EXPECT_EQ(m_client.loads.size(), 4u);
    TextureCache::StreamRequest(after, 12);
    ASSERT_EQ(m_client.loads.size(), 5u);
    EXPECT_EQ(m_client.loads[4].residentLevels, 12);
    EXPECT_EQ(texture->GetBuffer().Get(), m_client.loads[4].buffer);

    // Let go, it is found no more.
    texture = CXAutoReference<ClientTexture>();
    // The handle was good until the reference was dropped; with the texture gone a request finds
    // nothing under it, and the count stays at five.
    TextureCache::StreamRequest(after, 12);
    EXPECT_EQ(m_client.loads.size(), 5u);
}

TEST_F(TextureFiles, StreamRequestsWhileAKeptTextureIsLetGoNeverTouchItAfterItWent)
{
    SettingsScope settings(2, true);
    // 256 down to 1 is nine levels, the count the streamer asks for.
    Write("brief.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 256, 256, 1)));
    const std::filesystem::path file = m_temp / "asset/brief.texture";
    for (int round = 0; round < 50; ++round) {
        CXAutoReference<ClientTexture> texture = Open("brief.texture");
        ASSERT_TRUE(texture);
        // Copied out before the thread starts: the streamer works from the number alone and must
        // not touch the reference that the main thread resets.
        const uint64_t handle = texture->GetServerHandle();
        // After the clear, the test's reference and a stream read under way are what can still
        // keep the entry.
        TextureCache::Clear();
        std::atomic<bool> stop{false};
        std::thread streamer([&] {
            while (!stop.load())
                TextureCache::StreamRequest(handle, 9);
        });
        // The race under test: the last outside hold goes while requests for the handle keep
        // arriving. Fifty rounds vary the point in a request at which it falls.
        texture = CXAutoReference<ClientTexture>();
        stop.store(true);
        // Joined before the descriptors are counted, as a read still running may hold the file
        // open.
        streamer.join();
        // The entry went with the texture or with the streamer's last read, and its file with it.
        ASSERT_EQ(OpenDescriptors(file), 0) << round;
    }
}

// A stream read binds under the texture's revive lock, as a reload after a
// server stop does: the two on two threads never wait on each other.
TEST_F(TextureFiles, StreamReadsWhileTheTextureIsMadeAgainNeverWaitOnEachOther)
{
    SettingsScope settings(2, true);
    Write("both.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 256, 256, 1)));
    // Covers both places where a stream request can find the entry, the cache and the holder's
    // hold after a clear.
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "kept past a clear" : "in the cache");
        CXAutoReference<ClientTexture> texture = Open("both.texture");
        ASSERT_TRUE(texture);
        if (cleared)
            TextureCache::Clear();
        std::atomic<bool> stop{false};
        // Peek is used so that this thread does not make the texture again itself; between a stop
        // and the next use it passes 0, which streams nothing. The reference is not changed before
        // the join, so both threads may read it.
        std::thread streamer([&] {
            while (!stop.load())
                TextureCache::StreamRequest(texture->PeekServerHandle(), 9);
        });
        // Each round stops the server and makes the texture again while stream reads keep coming.
        // Two locks taken in opposite orders would show as a test that hangs, not as a failed
        // check.
        for (int round = 0; round < 200; ++round) {
            ResourceRenderClient::GiveBackServerObjects();
            (void)texture->GetServerHandle();
        }
        stop.store(true);
        streamer.join();
        // Whichever thread bound last, the texture must end with a handle and a buffer.
        EXPECT_NE(texture->GetServerHandle(), 0u);
        EXPECT_TRUE(texture->GetBuffer());
        TextureCache::Clear();
    }
}

// A server that stops while a stream's levels are on their way: the stream's
// buffer belonged to the stopped server, so the texture's next use reads its
// resident levels again for the new one and binds those.
TEST_F(TextureFiles, AServerStopDuringAStreamReadGivesTheTextureItsLevelsAgainOnTheNextServer)
{
    SettingsScope settings(2, true);
    Write("stopped.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 2048, 2048, 1)));
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "kept past a clear" : "in the cache");
        CXAutoReference<ClientTexture> texture = Open("stopped.texture");
        ASSERT_TRUE(texture);
        if (cleared)
            TextureCache::Clear();
        // Counted after Open, so what is added from here is the stream's load and the reload.
        const size_t before = m_client.loads.size();
        // Stops the server from inside a load, a moment that a second thread could hit just by
        // chance. It is set again in each round.
        m_client.stopWhileLoading = [] { ResourceRenderClient::GiveBackServerObjects(); };
        // The handle is fetched before the request starts, so it belongs to the server that is
        // about to stop. All twelve levels are read, but their buffer goes with that server.
        TextureCache::StreamRequest(texture->GetServerHandle(), 12);
        // This next use finds no server object, so it makes a new one and reads the seven resident
        // levels, not the twelve that were on their way.
        const uint64_t handle = texture->GetServerHandle();
        EXPECT_NE(handle, 0u);
        ASSERT_EQ(m_client.loads.size(), before + 2) << "the stream's levels, then the resident ones again";
        EXPECT_EQ(m_client.loads[before].residentLevels, 12);
        EXPECT_EQ(m_client.loads.back().residentLevels, 7);
        EXPECT_EQ(texture->GetBuffer().Get(), m_client.loads.back().buffer) << "not the stopped server's buffer";
        ASSERT_FALSE(m_client.binds.empty());
        EXPECT_EQ(m_client.binds.back(), std::make_pair(handle, true));
        // With no holder left the clear ends the entry, so the next round starts from a newly
        // opened file.
        texture = CXAutoReference<ClientTexture>();
        TextureCache::Clear();
    }
}

TEST_F(TextureFiles, ClearsWhileAHeldTextureIsMadeAgainNeverLoseItsTexels)
{
    Write("busy.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 32, 32, 1)));
    // An uncompressed 8 by 8 TGA, all grey.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 0x28};
    tga.resize(tga.size() + 8 * 8 * 4, 0x80);
    Write("busy.tga", tga);
    // The two kinds are made again in different ways, the compiled texture from the file its entry
    // keeps open and the plain picture without one.
    const struct
    {
        const char* name;
        uint32_t flags;
    } cases[] = {{"busy.texture", 0}, {"busy.tga", kTextureOpenSourceImages}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXAutoReference<ClientTexture> texture = Open(c.name, c.flags);
        ASSERT_TRUE(texture);
        std::atomic<bool> stop{false};
        std::thread clearer([&] {
            while (!stop.load()) {
                (void)Open(c.name, c.flags);
                // The reference from Open is already dropped, so an entry made by this thread ends
                // here, while the one the main thread holds lives on outside the cache.
                TextureCache::Clear();
            }
        });
        // Counted and not asserted in the loop: a failing ASSERT returns from the test, and
        // destroying a std::thread that was not joined ends the program.
        int withoutTexels = 0;
        for (int round = 0; round < 200; ++round) {
            ResourceRenderClient::GiveBackServerObjects();
            // The order matters: asking for the handle is what loads the texels again, and the
            // buffer is then looked at in its new state.
            if (texture->GetServerHandle() == 0 || !texture->GetBuffer())
                ++withoutTexels;
        }
        stop.store(true);
        clearer.join();
        EXPECT_EQ(withoutTexels, 0);
    }
}

// A plain picture keeps no file and is bound as a texture that never
// streams: the server's requests by its handle read nothing and leave its
// pixels bound, in the cache or after leaving it; a compiled texture beside
// it is read again for its larger levels.
TEST_F(TextureFiles, APlainPictureIsNeverStreamedWhileACompiledTextureIs)
{
    // Streaming is on, so the picture stays as it is because of its kind and not because of the
    // settings.
    SettingsScope settings(2, true);
    // An uncompressed 8 by 8 TGA, all grey.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 0x28};
    tga.resize(tga.size() + 8 * 8 * 4, 0x80);
    Write("plain.tga", tga);
    Write("far.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 2048, 2048, 1)));
    LogCapture capture;
    CXAutoReference<ClientTexture> picture = Open("plain.tga", kTextureOpenSourceImages);
    ASSERT_TRUE(picture);
    ASSERT_EQ(m_client.loads.size(), 1u);
    EXPECT_EQ(m_client.loads[0].buffer->GetDesc().mipCount, 1) << "one level";
    EXPECT_EQ(m_client.binds.back(), std::make_pair(picture->GetServerHandle(), false)) << "bound as never streamed";
    // Kept as an address to compare with: the same buffer must still be bound after the requests.
    const ClientTextureBuffer* pixels = picture->GetBuffer().Get();
    CXAutoReference<ClientTexture> compiled = Open("far.texture");
    ASSERT_TRUE(compiled);
    EXPECT_TRUE(m_client.binds.back().second) << "the compiled texture may stream";
    ASSERT_EQ(m_client.loads.size(), 2u);

    // In the second round the compiled texture already has its twelve levels, and the same request
    // reads them once more, so the count again grows by one.
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "left the cache" : "in the cache");
        if (cleared)
            TextureCache::Clear();
        const size_t before = m_client.loads.size();
        TextureCache::StreamRequest(picture->GetServerHandle(), 12);
        EXPECT_EQ(m_client.loads.size(), before);
        EXPECT_EQ(picture->GetBuffer().Get(), pixels);
        TextureCache::StreamRequest(compiled->GetServerHandle(), 12);
        ASSERT_EQ(m_client.loads.size(), before + 1);
        EXPECT_EQ(m_client.loads.back().residentLevels, 12);
    }
    EXPECT_TRUE(capture.Take().empty()) << "a picture asked for more levels is no failure";
}

TEST_F(TextureFiles, FullQualityTexturesAreNeverStreamedAndAllLevelsAllowThirteen)
{
    // Detail 0 limits a full-quality open as well: 4096 down to 1 is thirteen levels, three are
    // left out, and the ten that load start at 4096 >> 3 = 512.
    SettingsScope settings(0, true);
    Write("full.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 4096, 4096, 1)));
    Write("all.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 4096, 4096, 1)));
    CXAutoReference<ClientTexture> full = Open("full.texture", kTextureOpenFullQuality);
    ASSERT_TRUE(full);
    EXPECT_EQ(m_client.loads.back().residentLevels, 10) << "texture detail 0";
    EXPECT_FALSE(m_client.binds.back().second);
    // Twelve is more than the ten resident, and still nothing is read, because the texture was
    // bound as one that does not stream.
    TextureCache::StreamRequest(full->GetServerHandle(), 12);
    EXPECT_EQ(m_client.loads.size(), 1u);
    // This flag passes over the detail limit: at the same setting all thirteen levels load at
    // once.
    CXAutoReference<ClientTexture> all = Open("all.texture", kTextureOpenAllLevels);
    ASSERT_TRUE(all);
    EXPECT_EQ(m_client.loads.back().residentLevels, 13);
    EXPECT_EQ(m_client.loads.back().buffer->GetDesc().width, 4096);
}

TEST_F(TextureFiles, ASideThatIsNoMultipleOfEightStopsTheDropping)
{
    SettingsScope settings(2, true);
    // The height of 8 is a multiple of eight but the width of 12 is not, and one such side is
    // enough: all levels load although streaming is on.
    TextureImage image = MakeTextureImage(6, kFormatRGBA, 12, 8, 1);
    Write("odd.texture", WriteTextureFile(image));
    ASSERT_TRUE(Open("odd.texture"));
    EXPECT_EQ(m_client.loads.back().residentLevels, int32_t(image.mipCount));
    EXPECT_EQ(m_client.loads.back().buffer->GetDesc().width, 12);
}

TEST_F(TextureFiles, ASizeShiftGivesTheNominalSizeWhileThePixelsStay)
{
    SettingsScope settings(2, false);
    TextureImage image = MakeTextureImage(6, kFormatDXT1, 512, 512, 1);
    // The nominal side is the stored one shifted left, 512 << 1 = 1024. The buffer keeps the 512
    // texels a side that the file holds.
    image.sizeShift = 1;
    Write("shifted.texture", WriteTextureFile(image));
    CXAutoReference<ClientTexture> texture = Open("shifted.texture");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->nominalWidth.load(), 1024);
    EXPECT_EQ(texture->nominalHeight.load(), 1024);
    EXPECT_EQ(m_client.loads.back().buffer->GetDesc().width, 512);
}

TEST_F(TextureFiles, BrokenFilesAreRefusedWithTheirMessageAndNotReadAgain)
{
    SettingsScope settings(2, false);
    // The base for most cases: each changes one thing in a valid file, so the message it gets
    // comes from that change.
    const std::vector<uint8_t> good = WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 16, 16, 1));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Works on a copy, so good stays valid for the next case. The offsets are those of the
    // version-6 header, such as 4 for the version and 8 for the width.
    auto with = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        PutU32(b, at, value);
        return b;
    };
    // One slice goes with a 2D texture and six with a cube. Setting the kind afterwards makes kind
    // and slice count disagree, one case in each direction.
    TextureImage cube1 = MakeTextureImage(6, kFormatDXT1, 16, 16, 1);
    cube1.kind = kKindCube;
    TextureImage flat6 = MakeTextureImage(6, kFormatDXT1, 16, 16, 6);
    flat6.kind = kKind2D;
    std::vector<uint8_t> truncated = good;
    truncated.resize(truncated.size() - 1);
    const std::string l = Location();
    // Several values lie one past a limit: 7 after version 6, 4097 after the largest side of 4096,
    // and 14 after the thirteen levels such a side has. A shift of 30 would turn 16 into 2 to the
    // power of 34, more than 32 bits hold.
    const Case cases[] = {
        {"magic.texture", with(0, 0x12345678), "binary texture file '%s' is not a texture file for '%s'"},
        {"version.texture", with(4, 7), "binary texture file '%s' is unsupported version for '%s'"},
        {"wide.texture", with(8, 4097), "binary texture file '%s' has invalid size for '%s'"},
        {"mips.texture", with(20, 14), "binary texture file '%s' has invalid mip count for '%s'"},
        {"cube1.texture", WriteTextureFile(cube1), "binary texture file '%s' has invalid slice count for '%s'"},
        {"flat6.texture", WriteTextureFile(flat6), "binary texture file '%s' has invalid slice count for '%s'"},
        {"kind1.texture", with(28, 1), "binary texture file '%s' has invalid or unsupported texture type for '%s'"},
        {"format.texture", with(36, 0x64787432), "binary texture file '%s' has unsupported pixel format for '%s'"},
        {"shift.texture", with(16, 30), "binary texture file '%s' has invalid size for '%s'"},
        {"alpha.texture", with(24, 255), "binary texture file '%s' has invalid alpha kind for '%s'"},
        {"short.texture", truncated, "binary texture file '%s' is truncated for '%s'"},
    };
    for (const Case& c : cases) {
        Write(c.name, c.bytes);
        LogCapture capture;
        EXPECT_FALSE(Open(c.name)) << c.name;
        const auto lines = capture.Take();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].level, 3);
        EXPECT_EQ(lines[0].text, CXString::Format(c.message, c.name, l.c_str()).Text());
        EXPECT_FALSE(Open(c.name)) << c.name;
        EXPECT_TRUE(capture.Take().empty()) << "a failed file is not read again: " << c.name;
    }
    EXPECT_TRUE(m_client.loads.empty()) << "nothing broken reached the server";
}

TEST_F(TextureFiles, ATableEntryOneByteOffShowsBothSizes)
{
    std::vector<uint8_t> bytes = WriteTextureFile(MakeTextureImage(6, kFormatRGBA, 16, 16, 1));
    // Offset 44 holds the size of the full level, which comes first in the table: 16 * 16 * 4 =
    // 1024, made 1025 here. The image data is unchanged, so the entry alone causes the refusal.
    PutU32(bytes, 44, 16 * 16 * 4 + 1);
    Write("table.texture", bytes);
    LogCapture capture;
    EXPECT_FALSE(Open("table.texture"));
    const auto lines = capture.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, CXString::Format("binary texture file 'table.texture' has invalid image data size for "
                                              "'%s' (type: 72676261, exp: 1024, got: 1025)",
                                              Location().c_str())
                                 .Text());
}

TEST_F(TextureFiles, TheSameFileIsOneEntryPerAssetAndThePurgeDropsWhatNobodyHolds)
{
    SettingsScope settings(2, false);
    Write("shared.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 8, 8, 1)));
    CXAutoReference<ClientTexture> a = Open("shared.texture");
    CXAutoReference<ClientTexture> b = Open("shared.texture");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(m_client.loads.size(), 1u);
    std::filesystem::create_directories(m_temp / "other");
    // The same name and the same bytes in a second asset, so the asset is all that can tell the
    // two entries apart.
    std::filesystem::copy_file(m_temp / "asset/shared.texture", m_temp / "other/shared.texture");
    auto other = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString((m_temp / "other").c_str()), CXString("")));
    CXAutoReference<ClientTexture> c = TextureCache::Open(other.Get(), CXString("shared.texture"), 0);
    ASSERT_TRUE(c);
    EXPECT_NE(c.Get(), a.Get());
    EXPECT_EQ(TextureCache::CountEntries(), 2u);
    // c was the one holder of the second asset's entry, so the purge drops that entry and leaves
    // the one that a and b share.
    c = CXAutoReference<ClientTexture>();
    TextureCache::PurgeUnused();
    EXPECT_EQ(TextureCache::CountEntries(), 1u);
    // The chained assignment empties both references; one left holding would keep the entry
    // through the purge.
    a = b = CXAutoReference<ClientTexture>();
    TextureCache::PurgeUnused();
    EXPECT_EQ(TextureCache::CountEntries(), 0u);
    EXPECT_TRUE(Open("shared.texture")) << "loaded anew";
    // One load for a and b together, one for the other asset and one after the purge.
    EXPECT_EQ(m_client.loads.size(), 3u);
}

TEST_F(TextureFiles, APurgeWhileAnotherThreadHoldsTheCacheReturnsAtOnce)
{
    Write("held.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 8, 8, 1)));
    // The reference is dropped at the end of the statement, so this entry is one that a purge
    // would take.
    ASSERT_TRUE(Open("held.texture"));
    // Open holds the cache lock for its whole load; here a refused load stands
    // in for a slow one: the entry is made under the lock, the purge finds it busy.
    std::atomic<bool> inside{false}, leave{false};
    // A client whose load does not finish until the test lets it, which keeps the opener inside
    // Open. The flags are reached through pointers, since a local class cannot use the enclosing
    // function's local variables; both pointers are set before the opener starts.
    class SlowClient : public FakeRenderClient
    {
    public:
        std::atomic<bool>* inside;
        std::atomic<bool>* leave;
        void WaitForLoad(ClientTextureBuffer& buffer) override
        {
            // Tells the test that the load has been reached, then waits. The base call comes after
            // the wait so that the load still ends as usual.
            inside->store(true);
            while (!leave->load())
                std::this_thread::yield();
            FakeRenderClient::WaitForLoad(buffer);
        }
    };
    // From its construction on this client gets the loads in place of m_client.
    SlowClient slow;
    slow.inside = &inside;
    slow.leave = &leave;
    Write("slow.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 8, 8, 1)));
    std::thread opener([&] { Open("slow.texture"); });
    // Without this wait the purge could run before the opener has the lock, and would then drop
    // held.texture.
    while (!inside.load())
        std::this_thread::yield();
    TextureCache::PurgeUnused(); // returns at once: the opener holds the lock
    // Set after the purge on purpose: a purge that waited for the lock would not return to reach
    // this line, and the test would hang.
    leave.store(true);
    opener.join();
    EXPECT_EQ(TextureCache::CountEntries(), 2u) << "the unheld texture stays until a purge gets the lock";
    TextureCache::PurgeUnused();
    EXPECT_EQ(TextureCache::CountEntries(), 0u);
    // Puts the fixture's client back while slow still exists, so the clear in TearDown does not
    // meet a client that is gone.
    ResourceRenderClient::Install(&m_client);
}

TEST_F(TextureFiles, ANameEndingInTextureTxtOpensTheCompiledFile)
{
    Write("body.texture", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 8, 8, 1)));
    LogCapture capture;
    // The ending is matched without regard to case, and the name without it is what gets opened.
    EXPECT_TRUE(Open("body.texture.TXT"));
    EXPECT_TRUE(capture.Take().empty());
    Write("plain.tga", std::vector<uint8_t>(40, 0));
    // Opened without the source-image flag, so the refusal is about the type and not about the
    // content.
    EXPECT_FALSE(Open("plain.tga"));
    const auto lines = capture.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, CXString::Format("unknown file type 'plain.tga' for '%s'", Location().c_str()).Text());
    EXPECT_FALSE(Open("missing.texture"));
    const auto missing = capture.Take();
    ASSERT_FALSE(missing.empty());
    // Other lines may come before it; the message that names the texture and its asset must be the
    // last.
    EXPECT_EQ(missing.back().text,
              CXString::Format("failed to open binary texture 'missing.texture' for '%s'", Location().c_str()).Text());
}

TEST(TextureFileLevels, TheFullLevelOfAnUncompressedFileIsItsLastImage)
{
    using namespace texturefile;
    const std::vector<uint8_t> rgba = WriteTextureFile(MakeTextureImage(6, kFormatRGBA, 8, 4, 1));
    FullLevel level;
    ASSERT_TRUE(FindFullRGBALevel(rgba, level));
    EXPECT_EQ(level.width, 8u);
    EXPECT_EQ(level.height, 4u);
    // The images are stored with the smallest level first, so the full level ends the file: it
    // starts 8 * 4 * 4 = 128 bytes before the end.
    EXPECT_EQ(level.offset, rgba.size() - 8 * 4 * 4);
    EXPECT_EQ(rgba[level.offset], 0); // level 0, slice 0: its images are filled with 0

    std::vector<uint8_t> cut = rgba;
    // 100 bytes cannot hold even the 128 of the full level.
    cut.resize(100);
    std::vector<uint8_t> renamed = rgba;
    // One flipped bit in the first four bytes is enough for the file not to count as a texture.
    renamed[0] ^= 1;
    const struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
    } refused[] = {{"block-compressed", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 8, 8, 1))},
                   {"cut short", cut},
                   {"not a texture", renamed},
                   {"empty", {}}};
    for (const Case& c : refused) {
        FullLevel none;
        EXPECT_FALSE(FindFullRGBALevel(c.file, none)) << c.name;
    }
}

namespace {

// A version-6 file of one level holding the given bytes.
std::vector<uint8_t> OneLevel(uint32_t format, uint32_t width, uint32_t height, std::vector<uint8_t> bytes)
{
    // The bytes are stored as given, so the caller must pass the size the format needs: 8 for a 4
    // by 4 DXT1 level, 16 for DXT3 or DXT5, and four a texel when uncompressed.
    texturefile::TextureImage image;
    image.width = width;
    image.height = height;
    image.mipCount = 1;
    image.format = format;
    image.images.push_back(std::move(bytes));
    return texturefile::WriteTextureFile(image);
}

} // namespace

// Block-compressed levels decode byte for byte: each case's first row is
// given texel by texel (0xAARRGGBB) and the rest of the block is one texel.
TEST(TextureFileLevels, CompressedLevelsDecodeToTheirTexels)
{
    using namespace texturefile;
    const struct Case
    {
        const char* name;
        uint32_t format;
        // Colour indices take two bits a texel, lowest bits first: 0xE4 is 11 10 01 00, so the
        // first row uses indices 0, 1, 2 and 3, and the zero bytes after it put the other twelve
        // texels on index 0.
        std::vector<uint8_t> block;
        // Between two colours the blend goes by thirds: red 255 against 0 gives 170 and 85, which
        // are the 0xAA and 0x55 in the expected texels.
        std::array<uint32_t, 4> firstRow;
        // In DXT5 the alphas between the ends go by sevenths or fifths: 210 / 7 = 30, so index 2
        // gives 180 and index 7 gives 30; 250 / 5 = 50, so index 2 gives 50 and index 5 gives 200.
        uint32_t rest;
    } cases[] = {
        // Red above blue: the four colours, the two between at thirds.
        {"dxt1 four colours", kFormatDXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
         {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu}, 0xFFFF0000u},
        // Black not above dark red: their middle and transparent black.
        {"dxt1 three colours", kFormatDXT1, {0x00, 0x00, 0x00, 0x80, 0xE4, 0, 0, 0},
         {0xFF000000u, 0xFF840000u, 0xFF420000u, 0x00000000u}, 0xFF000000u},
        // Explicit alphas 0, 15, 8, 0 then 15; the colours always four.
        {"dxt3", kFormatDXT3, {0xF0, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0},
         {0x000000FFu, 0xFFFF0000u, 0x885500AAu, 0x00AA0055u}, 0xFF0000FFu},
        // Alphas 210 above 0: indices 0, 1, 2, 7 give 210, 0, 180, 30.
        {"dxt5 eight alphas", kFormatDXT5,
         {210, 0, 0x88, 0x0E, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0},
         {0xD200FF00u, 0x0000FF00u, 0xB400FF00u, 0x1E00FF00u}, 0xD200FF00u},
        // Alphas 0 not above 250: indices 2, 5, 6, 7 give 50, 200, 0, 255; the rest 1 (250).
        {"dxt5 six alphas", kFormatDXT5,
         {0, 250, 0xAA, 0x9F, 0x24, 0x49, 0x92, 0x24, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0},
         {0x3200FF00u, 0xC800FF00u, 0x0000FF00u, 0xFF00FF00u}, 0xFA00FF00u},
    };
    for (const Case& c : cases) {
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> texels;
        ASSERT_TRUE(DecodeFullLevel(OneLevel(c.format, 4, 4, c.block), width, height, texels)) << c.name;
        ASSERT_EQ(width, 4u);
        ASSERT_EQ(height, 4u);
        // Must hold before the loop, which reads sixteen texels row by row; the first four are the
        // block's top row.
        ASSERT_EQ(texels.size(), 16u);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(texels[i], i < 4 ? c.firstRow[i] : c.rest) << c.name << " texel " << i;
    }
}

// A level whose sides are no multiples of four: the blocks past the edge are
// cut off; an uncompressed level reads its texels as they are.
TEST(TextureFileLevels, ALevelOfFiveByThreeTakesTwoBlocksCutAtItsEdge)
{
    using namespace texturefile;
    // Block 0 all red (index 0), block 1 all blue (index 1).
    const std::vector<uint8_t> blocks = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0,
                                         0x00, 0xF8, 0x1F, 0x00, 0x55, 0x55, 0x55, 0x55};
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> texels;
    // Sides round up to whole blocks: 5 takes two and 3 takes one, which is 16 bytes of DXT1. Of
    // the 32 texels in them 15 are kept: the second block gives its first column, and the fourth
    // row of both is dropped. Rows of the result are 5 texels apart, not 8.
    ASSERT_TRUE(DecodeFullLevel(OneLevel(kFormatDXT1, 5, 3, blocks), width, height, texels));
    ASSERT_EQ(width, 5u);
    ASSERT_EQ(height, 3u);
    ASSERT_EQ(texels.size(), 15u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(texels[y * 5 + x], x < 4 ? 0xFFFF0000u : 0xFF0000FFu) << x << ", " << y;

    // The outputs of the call above are used again, so the two texels must replace the earlier 15
    // and not follow them. Bytes 1, 2, 3, 4 become 0x04030201, the first byte lowest.
    ASSERT_TRUE(DecodeFullLevel(OneLevel(kFormatRGBA, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}), width, height, texels));
    EXPECT_EQ(texels, (std::vector<uint32_t>{0x04030201u, 0x08070605u}));
}

TEST(TextureFileLevels, FilesThatDoNotHoldALevelOfTheirFormatDecodeNothing)
{
    using namespace texturefile;
    // One block of 16 bytes is a whole 4 by 4 DXT5 level, so each changed copy below differs from
    // a valid file in one respect.
    const std::vector<uint8_t> good = OneLevel(kFormatDXT5, 4, 4, std::vector<uint8_t>(16, 0));
    std::vector<uint8_t> cut = good;
    cut.resize(good.size() - 1);
    std::vector<uint8_t> older = good;
    // The cache loads version 5 files, but DecodeFullLevel refuses them.
    PutU32(older, 4, 5);
    std::vector<uint8_t> unknown = good;
    PutU32(unknown, 36, 0x12345678u);
    std::vector<uint8_t> wide = good;
    PutU32(wide, 8, kMaxSize + 4);
    const struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
    } refused[] = {{"cut short", cut},
                   {"a version-5 file", older},
                   {"an unknown format", unknown},
                   {"wider than the largest", wide},
                   {"a cube", WriteTextureFile(MakeTextureImage(6, kFormatDXT1, 4, 4, 6))},
                   {"empty", {}}};
    for (const Case& c : refused) {
        // Marker values: a refused file must leave all three outputs as the caller had them, with
        // nothing written before the checks are done.
        uint32_t width = 7, height = 9;
        std::vector<uint32_t> texels = {42};
        EXPECT_FALSE(DecodeFullLevel(c.file, width, height, texels)) << c.name;
        EXPECT_EQ(width, 7u) << c.name;
        EXPECT_EQ(height, 9u) << c.name;
        EXPECT_EQ(texels, std::vector<uint32_t>{42}) << c.name;
    }
}
