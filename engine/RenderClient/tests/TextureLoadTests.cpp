#include "buffers/RenderBuffer.h"
#include "buffers/RenderBufferManager.h"
#include "events/ZelEventThreadManager.h"
#include "interface/ServerStopHooks.h"
#include "interface/VertexDecl.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/ServerResourceRenderClient.h"
#include "threads/ZelClock.h"

#include "RecordingServerInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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
    EXPECT_EQ(second.Take(),
              (Calls{"Register #1 Texture", "Register #2 TextureBuffer", "LoadTextureMemory #2 2x2 owned=1",
                     "BufferCallbackImmed #2", "SetTextureBuffer #1 #2 0"}));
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

// A server object goes back through the client that made it. A buffer whose
// load is still in flight is held by the load's completion past its last
// owner; when its client goes first (uninstalled, replaced or destroyed),
// the client gives the buffer's object back then, and the completion that
// ends the load later lets the buffer go with nothing left to release.
TEST(TextureLoads, ABufferStillLoadingWhenItsClientGoesIsGivenBackThroughThatClient)
{
    const auto pixels = [] { return std::unique_ptr<uint8_t[]>(new uint8_t[16]()); };
    struct Case
    {
        const char* name;
        std::function<void(std::unique_ptr<ServerResourceRenderClient>&)> go;
    };
    ServerResourceRenderClient other;
    const Case cases[] = {
        {"uninstalled", [](auto&) { ResourceRenderClient::Install(nullptr); }},
        {"another installed", [&](auto&) { ResourceRenderClient::Install(&other); }},
        {"destroyed", [](auto& client) { client.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServerInterface server;
        auto client = std::make_unique<ServerResourceRenderClient>();
        ResourceRenderClient::Install(client.get());
        {
            CXAutoReference<ClientTexture> texture = ClientTexture::Create();
            CXAutoReference<ClientTextureBuffer> buffer = ClientTextureBuffer::Create();
            ASSERT_TRUE(buffer->LoadFromMemory(pixels(), 16, Desc(2, 2), {}));
            texture->SetBuffer(buffer.Get(), false);
            EXPECT_EQ(buffer->GetMaker(), client.get());
        }
        EXPECT_EQ(server.Take(),
                  (Calls{"Register #1 Texture", "Register #2 TextureBuffer", "LoadTextureMemory #2 2x2 owned=1",
                         "BufferCallbackImmed #2", "SetTextureBuffer #1 #2 0", "Release #1"}));
        ASSERT_EQ(server.WaitingCallbacks(2), 1u) << "the load's completion holds the buffer";
        c.go(client);
        EXPECT_EQ(server.Take(), (Calls{"Release #2"}));
        server.FinishLoad(2);
        EXPECT_TRUE(server.Take().empty()) << "nothing is given back twice";
        EXPECT_EQ(server.LiveObjects(), 0u);
        ResourceRenderClient::Install(nullptr);
    }
}

// A texture made before a server's client is installed holds the base
// client's number, which names nothing on any server: installing the
// client gives it back, and its next use makes a real object on the
// client's server. Installing another client gives the first one's objects
// back through it; the texture is made again through the new one and goes
// back through that one.
TEST(TextureLoads, InstallingAClientGivesBackTheObjectsOfTheOthersAndTexturesAreMadeAgainThroughIt)
{
    ResourceRenderClient::Install(nullptr);
    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    EXPECT_EQ(texture->GetMaker(), &ResourceRenderClient::Get());
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    ServerResourceRenderClient first;
    ResourceRenderClient::Install(&first);
    EXPECT_EQ(texture->PeekServerHandle(), 0u);
    ASSERT_TRUE(texture->LoadPixels(2, 2, std::unique_ptr<uint8_t[]>(new uint8_t[16]()), {}));
    EXPECT_EQ(texture->GetMaker(), &first);
    EXPECT_EQ(server.Take(), (Calls{"Register #1 TextureBuffer", "LoadTextureMemory #1 2x2 owned=1",
                                    "BufferCallbackImmed #1", "Register #2 Texture", "SetTextureBuffer #2 #1 0"}));

    ServerResourceRenderClient second;
    ResourceRenderClient::Install(&second);
    EXPECT_EQ(server.Take(), (Calls{"Release #2", "Release #1"}));
    EXPECT_EQ(texture->GetServerHandle(), 3u);
    EXPECT_EQ(texture->GetMaker(), &second);
    ResourceRenderClient::Install(&second);
    EXPECT_EQ(server.Take(), (Calls{"Register #3 Texture"})) << "installed again: nothing given back";
    texture.Reset();
    EXPECT_EQ(server.Take(), (Calls{"Release #3"}));
    EXPECT_EQ(server.LiveObjects(), 0u);
    ResourceRenderClient::Install(nullptr);
}

// A texture made while the client has no server behind it owes its server
// object: it names none, and the first use on a later server makes it there
// and has its reloader bind its texels.
TEST(TextureLoads, ATextureMadeWhileNoServerRanIsMadeAndReloadedOnTheNextServer)
{
    ServerResourceRenderClient client;
    ResourceRenderClient::Install(&client);
    ASSERT_TRUE(client.WaitsForServer());
    int reloads = 0;
    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    texture->SetReloader([&](ClientTexture& t) {
        ++reloads;
        return t.LoadPixels(2, 2, std::unique_ptr<uint8_t[]>(new uint8_t[16]()), {});
    });
    EXPECT_EQ(texture->GetServerHandle(), 0u);
    EXPECT_EQ(texture->GetMaker(), nullptr);
    EXPECT_EQ(reloads, 0) << "nothing to bind to";

    RecordingServerInterface server;
    server.SetAutoFinish(true);
    EXPECT_FALSE(client.WaitsForServer());
    const uint64_t handle = texture->GetServerHandle();
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(texture->GetServerHandle(), handle);
    EXPECT_EQ(texture->GetMaker(), &client);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(server.Take(),
              (Calls{"Register #1 Texture", "Register #2 TextureBuffer", "LoadTextureMemory #2 2x2 owned=1",
                     "BufferCallbackImmed #2", "SetTextureBuffer #1 #2 0"}));
    texture.Reset();
    EXPECT_EQ(server.Take(), (Calls{"Release #1", "Release #2"}));
    EXPECT_EQ(server.LiveObjects(), 0u);
    ResourceRenderClient::Install(nullptr);
}

// A texture given back whose texels cannot be bound again (the client now
// installed loads nothing) names no object, never one no server made, and
// owes it still: the next use on a client that loads makes and binds it.
TEST(TextureLoads, ATextureWhoseReloadFailsNamesNoObjectAndIsMadeAgainLater)
{
    ServerResourceRenderClient client;
    ResourceRenderClient::Install(&client);
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    int reloads = 0;
    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    texture->SetReloader([&](ClientTexture& t) {
        ++reloads;
        return t.LoadPixels(2, 2, std::unique_ptr<uint8_t[]>(new uint8_t[16]()), {});
    });
    ASSERT_TRUE(texture->LoadPixels(2, 2, std::unique_ptr<uint8_t[]>(new uint8_t[16]()), {}));
    ASSERT_NE(texture->GetServerHandle(), 0u);
    // The base client takes over with the server still running.
    ResourceRenderClient::Install(nullptr);
    EXPECT_EQ(texture->PeekServerHandle(), 0u);
    for (int use = 0; use < 2; ++use) {
        EXPECT_EQ(texture->GetServerHandle(), 0u) << "use " << use;
        EXPECT_EQ(texture->GetMaker(), nullptr) << "use " << use;
    }
    EXPECT_EQ(reloads, 2);
    server.Take();
    ResourceRenderClient::Install(&client);
    EXPECT_NE(texture->GetServerHandle(), 0u);
    EXPECT_EQ(texture->GetMaker(), &client);
    EXPECT_EQ(reloads, 3);
    texture.Reset();
    ResourceRenderClient::Install(nullptr);
    EXPECT_EQ(server.LiveObjects(), 0u);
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

namespace {

// A device buffer that takes whatever it is given.
struct TakingDeviceBuffer : E2::RenderStaticBuffer
{
    bool Update(const uint8_t*, uint32_t, uint32_t, uint32_t, bool) override { return true; }
};

// Device buffers made only once the test opens the gate: the server's loads
// stay in flight until then.
struct GatedBufferManager : E2::RenderBufferManager
{
    E2::RenderStaticBuffer* CreateVertexBuffer(E2::RenderContext*, uint32_t, uint32_t, bool, uint8_t, const uint8_t*,
                                               bool) override
    {
        std::unique_lock<std::mutex> hold(lock);
        opened.wait(hold, [this] { return open; });
        return new TakingDeviceBuffer();
    }
    E2::RenderStaticBuffer* CreateIndexBuffer(E2::RenderContext* context, uint32_t count, bool, uint8_t,
                                              const uint8_t* data, bool background) override
    {
        return CreateVertexBuffer(context, count, 2, true, 1, data, background);
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            open = true;
        }
        opened.notify_all();
    }
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
};

struct GatedServer : E2::RenderServerManagerNull
{
    E2::RenderBufferManager* CreateBufferManager() override
    {
        gate = new GatedBufferManager();
        return gate;
    }
    GatedBufferManager* gate = nullptr;
};

// An interface component is loading while the server has not yet got its
// vertex or index buffer (a view drawn then leaves it out), and no longer
// once both have loaded; no component is never loading, nor is any without
// a server behind the client.
TEST(TextureLoads, AnInterfaceComponentIsLoadingUntilTheServerHasItsGeometry)
{
    GatedServer server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    ASSERT_NE(server.gate, nullptr);
    E2::ServerInterfaceMain* iface = server.GetInterface();
    ServerResourceRenderClient client;
    uint64_t view = iface->RegisterClientObject(E2::KindViewport, Zel::String());
    const VertexP3fC01CT02f quad[4] = {{0, 0, 0, 0xFFFFFFFFu, 0, 0},
                                       {1, 0, 0, 0xFFFFFFFFu, 1, 0},
                                       {0, 1, 0, 0xFFFFFFFFu, 0, 1},
                                       {1, 1, 0, 0xFFFFFFFFu, 1, 1}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const uint64_t component =
        client.CreateUIComponent(view, reinterpret_cast<const uint8_t*>(quad), sizeof quad, indices, 6, 0, 0.0f, 0, 0);
    ASSERT_NE(component, 0u);
    EXPECT_TRUE(client.IsUIComponentLoading(component));
    Zel::Sleep(20);
    EXPECT_TRUE(client.IsUIComponentLoading(component)) << "the loads are held at the gate";
    server.gate->Open();
    bool loading = true;
    for (int i = 0; i < 400 && loading; ++i) {
        loading = client.IsUIComponentLoading(component);
        if (loading)
            Zel::Sleep(5);
    }
    EXPECT_FALSE(loading);
    EXPECT_FALSE(client.IsUIComponentLoading(0));
    ResourceRenderClient base;
    EXPECT_FALSE(base.IsUIComponentLoading(component));
    client.RemoveUIComponent(view, component);
    iface->ReleaseServerObject(&view);
    EXPECT_TRUE(server.Shutdown());
    Zel::EventThreadManager::DeleteExisting();
}

} // namespace
