#include "interface/ServerStopHooks.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/ServerResourceRenderClient.h"

#include "RecordingServerInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

E2::TextureDesc Desc(int32_t width, int32_t height)
{
    E2::TextureDesc desc;
    E2::InitTextureDesc(desc);
    desc.width = width;
    desc.height = height;
    desc.pixelFormat = texformat::kB8G8R8A8;
    return desc;
}

TEST(TextureLoads, TexturesAndBuffersReachTheServerAndFinishWithIt)
{
    RecordingServerInterface server;
    ServerResourceRenderClient client;
    ResourceRenderClient::Install(&client);
    {
        CXAutoReference<ClientTexture> texture = ClientTexture::Create();
        CXAutoReference<ClientTextureBuffer> buffer = ClientTextureBuffer::Create();
        ResourceSamplerDesc sampler;
        sampler.minFilter = ResourceSamplerDesc::kLinear;
        sampler.addressU = ResourceSamplerDesc::kClampToEdge;
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[16]());
        ASSERT_TRUE(buffer->LoadFromMemory(std::move(pixels), 16, Desc(2, 2), sampler));
        EXPECT_EQ(buffer->GetLoadState(), kTextureLoadPending);
        texture->SetBuffer(buffer.Get(), true);
        EXPECT_EQ(server.Take(),
                  (Calls{"Register #1 Texture", "Register #2 TextureBuffer", "LoadTextureMemory #2 2x2 owned=1",
                         "BufferCallbackImmed #2", "SetTextureBuffer #1 #2 1"}));

        std::atomic<bool> waited{false};
        std::thread waiter([&] {
            buffer->WaitForLoad();
            waited = true;
        });
        for (int i = 0; i < 50 && !waited.load(); ++i)
            std::this_thread::yield();
        EXPECT_FALSE(waited.load());
        server.FinishLoad(2);
        waiter.join();
        EXPECT_EQ(buffer->GetLoadState(), kTextureLoaded);
        buffer->WaitForLoad(); // nothing left to wait for
        texture.Reset();       // the texture still names the buffer: it goes first
    }
    EXPECT_EQ(server.Take(), (Calls{"Release #1", "Release #2"}));
    EXPECT_EQ(server.LiveObjects(), 0u);
    ResourceRenderClient::Install(nullptr);
}

TEST(TextureLoads, TexturesGiveTheirObjectsBackBeforeAServerStopsAndALaterServerMakesThemAgain)
{
    ServerResourceRenderClient client;
    ResourceRenderClient::Install(&client);
    const auto pixels = [] { return std::unique_ptr<uint8_t[]>(new uint8_t[16]()); };
    int reloads = 0;
    CXAutoReference<ClientTexture> texture;
    {
        auto first = std::make_unique<RecordingServerInterface>();
        first->SetAutoFinish(true);
        texture = ClientTexture::Create();
        texture->SetReloader([&](ClientTexture& t) {
            ++reloads;
            return t.LoadPixels(2, 2, pixels(), {});
        });
        ASSERT_TRUE(texture->LoadPixels(2, 2, pixels(), {}));
        first->Take();
        // What a server's shutdown runs first.
        E2::ServerStopHooks::RunBeforeStop();
        EXPECT_EQ(first->Take(), (Calls{"Release #1", "Release #2"}));
        EXPECT_EQ(first->LiveObjects(), 0u);
        EXPECT_EQ(texture->PeekServerHandle(), 0u);
        E2::ServerStopHooks::RunBeforeStop();
        EXPECT_TRUE(first->Take().empty()) << "nothing is given back twice";
    }
    EXPECT_EQ(reloads, 0);
    // The texture is used on the next server: made again, its texels bound again.
    RecordingServerInterface second;
    second.SetAutoFinish(true);
    const uint64_t handle = texture->GetServerHandle();
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(texture->GetServerHandle(), handle);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(second.Take(), (Calls{"Register #1 Texture", "Register #2 TextureBuffer",
                                    "LoadTextureMemory #2 2x2 owned=1", "BufferCallbackImmed #2",
                                    "SetTextureBuffer #1 #2 0"}));
    texture.Reset();
    EXPECT_EQ(second.Take(), (Calls{"Release #1", "Release #2"}));
    EXPECT_EQ(second.LiveObjects(), 0u);
    ResourceRenderClient::Install(nullptr);
}

// A texture given back and then handed a new buffer on the next server (as
// a glyph atlas uploaded again is) keeps that buffer: its revival drops the
// stale one first, never the new one.
TEST(TextureLoads, ABufferSetOnATextureGivenBackIsTheOneItKeeps)
{
    ServerResourceRenderClient client;
    ResourceRenderClient::Install(&client);
    const auto pixels = [] { return std::unique_ptr<uint8_t[]>(new uint8_t[16]()); };
    CXAutoReference<ClientTexture> texture;
    {
        RecordingServerInterface first;
        first.SetAutoFinish(true);
        texture = ClientTexture::Create();
        ASSERT_TRUE(texture->LoadPixels(2, 2, pixels(), {}));
        E2::ServerStopHooks::RunBeforeStop();
        EXPECT_EQ(texture->PeekServerHandle(), 0u);
    }
    RecordingServerInterface second;
    second.SetAutoFinish(true);
    CXAutoReference<ClientTextureBuffer> buffer = ClientTextureBuffer::Create();
    ASSERT_TRUE(buffer->LoadFromMemory(pixels(), 16, Desc(2, 2), {}));
    texture->SetBuffer(buffer.Get(), false);
    EXPECT_EQ(texture->GetBuffer().Get(), buffer.Get());
    EXPECT_NE(texture->PeekServerHandle(), 0u);
    const Calls calls = second.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "SetTextureBuffer #2 #1 0") << "the new buffer bound to the texture made again";
    texture.Reset();
    buffer.Reset();
    EXPECT_EQ(second.LiveObjects(), 0u);
    ResourceRenderClient::Install(nullptr);
}

TEST(TextureLoads, RefusedAndServerlessLoadsFail)
{
    ServerResourceRenderClient client;
    ResourceRenderClient::Install(&client);
    {
        CXAutoReference<ClientTextureBuffer> buffer = ClientTextureBuffer::Create();
        EXPECT_FALSE(buffer->LoadMipSource(std::make_unique<MipSource>(1, 1), Desc(4, 4), {}));
        EXPECT_EQ(buffer->GetLoadState(), kTextureLoadFailed);
        buffer->WaitForLoad();
    }
    RecordingServerInterface server;
    server.SetTextureLoadResult(E2::kTextureLoadNoImage);
    CXAutoReference<ClientTextureBuffer> buffer = ClientTextureBuffer::Create();
    EXPECT_FALSE(buffer->LoadMipSource(std::make_unique<MipSource>(1, 1), Desc(4, 4), {}));
    EXPECT_EQ(buffer->GetLoadState(), kTextureLoadFailed);
    EXPECT_EQ(server.Count("BufferCallbackImmed"), 0u);
    buffer.Reset();
    EXPECT_EQ(server.LiveObjects(), 0u);
    ResourceRenderClient::Install(nullptr);
}

TEST(TextureLoads, SamplerCodesPassUnchanged)
{
    ResourceSamplerDesc sampler;
    sampler.minFilter = 2;
    sampler.magFilter = 1;
    sampler.mipFilter = 2;
    sampler.addressU = 1;
    sampler.addressV = 3;
    sampler.addressW = 4;
    sampler.anisotropy = 8.0f;
    const E2::SamplerDesc out = ServerResourceRenderClient::ServerSampler(sampler);
    EXPECT_EQ(out.minFilter, 2);
    EXPECT_EQ(out.magFilter, 1);
    EXPECT_EQ(out.mipFilter, 2);
    EXPECT_EQ(out.address[0], 1);
    EXPECT_EQ(out.address[1], 3);
    EXPECT_EQ(out.address[2], 4);
    EXPECT_EQ(out.maxAnisotropy, 8.0f);
    EXPECT_EQ(out.comparison, 0);
}

} // namespace
