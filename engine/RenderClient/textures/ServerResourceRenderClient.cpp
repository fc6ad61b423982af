/*
 * Carries client textures, texture buffers and UI components over to the render server, which
 * knows them by handle. A texture buffer gets its handle at its first load; once the server
 * accepts the load, Track() registers a completion that sets the buffer's state and signals the
 * event WaitForLoad() waits on. BindTextureBuffer() remembers which buffer a texture shows, and
 * CreateUIComponent() uses that to draw the buffer in place of the texture. Both maps, of events
 * and of bindings, are guarded by m_lock, which is not held during calls to the server. Handle 0
 * stands for no object.
 */
#include "textures/ServerResourceRenderClient.h"

#include "buffers/RenderBuffer.h"
#include "interface/ServerStopHooks.h"
#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "resources/RenderUIComponent.h"
#include "server/ServerInterfaceMain.h"
#include "textures/RenderTextureBuffer.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include "time/CXTime.h"

ServerResourceRenderClient::ServerResourceRenderClient()
{
    // No instance goes with the hook, so it is not tied to the lifetime of this client.
    E2::ServerStopHooks::Add(&ResourceRenderClient::GiveBackServerObjects);
}

ServerResourceRenderClient::~ServerResourceRenderClient()
{
    // Only the installed client uninstalls itself; a wrapped one must not remove the client that
    // wraps it.
    if (&ResourceRenderClient::Get() == this)
        ResourceRenderClient::Install(nullptr);
    // Also when never installed (a client wrapped by the installed one).
    GiveBackOwnServerObjects();
}

bool ServerResourceRenderClient::WaitsForServer() const
{
    return E2::ServerInterface::Get() == nullptr;
}

// Returns 0 while there is no server.
uint64_t ServerResourceRenderClient::RegisterTexture(ClientTexture&)
{
    E2::ServerInterface* server = E2::ServerInterface::Get();
    return server ? server->RegisterClientObject(E2::KindTexture, Zel::String()) : 0;
}

void ServerResourceRenderClient::ReleaseTexture(ClientTexture& texture)
{
    // Peeks because GetServerHandle() would make a texture that was given back anew, just to
    // release it again.
    uint64_t handle = texture.PeekServerHandle();
    if (handle == 0)
        return;
    {
        // Drops the binding before the handle is released, so CreateUIComponent() can no longer
        // turn this handle into its old buffer.
        std::lock_guard<std::mutex> hold(m_lock);
        m_boundBuffers.erase(handle);
    }
    if (E2::ServerInterface* server = E2::ServerInterface::Get())
        server->ReleaseServerObject(&handle);
}

E2::SamplerDesc ServerResourceRenderClient::ServerSampler(const ResourceSamplerDesc& sampler)
{
    E2::SamplerDesc out;
    out.minFilter = sampler.minFilter;
    out.magFilter = sampler.magFilter;
    out.mipFilter = sampler.mipFilter;
    out.address[0] = sampler.addressU;
    out.address[1] = sampler.addressV;
    out.address[2] = sampler.addressW;
    out.maxAnisotropy = sampler.anisotropy;
    return out;
}

// Registers the buffer on first use and returns the same handle afterwards. The result is 0
// without a server, and the load methods treat that as a failed load.
uint64_t ServerResourceRenderClient::EnsureServerBuffer(ClientTextureBuffer& buffer)
{
    if (buffer.GetServerHandle() != 0)
        return buffer.GetServerHandle();
    E2::ServerInterface* server = E2::ServerInterface::Get();
    if (!server)
        return 0;
    // The buffer is also told which client its handle came from.
    buffer.SetServerHandle(server->RegisterClientObject(E2::KindTextureBuffer, Zel::String()), *this);
    return buffer.GetServerHandle();
}

// Called once the server has accepted a load. A new load of the same buffer replaces the event in
// the map, while waiters on the earlier one keep their own reference to it.
void ServerResourceRenderClient::Track(ClientTextureBuffer& buffer)
{
    auto event = CXAutoReference<ClientBuffer::LoadEvent>::Adopt(new ClientBuffer::LoadEvent());
    {
        // Stored before the completion is registered, so the event can already be found if the
        // completion runs at once.
        std::lock_guard<std::mutex> hold(m_lock);
        m_events[&buffer] = event;
    }
    // The completion holds the buffer: it sets its state whenever the server ends the load.
    auto held = CXAutoReference<ClientTextureBuffer>::Share(&buffer);
    E2::ServerInterface* server = E2::ServerInterface::Get();
    if (!server)
        return;
    // The completion captures its event instead of looking it up, so it needs no lock and signals
    // its own load even after the map entry was replaced or erased. The state is set before the
    // event, so a woken waiter reads the final state.
    server->BufferCallbackImmed(buffer.GetServerHandle(), [held, event](E2::RenderResource*, bool loaded) {
        held->SetLoadState(loaded ? kTextureLoaded : kTextureLoadFailed);
        event->Set();
    });
}

bool ServerResourceRenderClient::LoadTextureData(ClientTextureBuffer& buffer, std::unique_ptr<MipSource> source)
{
    // A null source skips registration, so 0 covers both missing data and a missing server.
    const uint64_t handle = source ? EnsureServerBuffer(buffer) : 0;
    if (handle == 0) {
        buffer.SetLoadState(kTextureLoadFailed);
        return false;
    }
    // Set before the load starts: done after Track(), it could overwrite the result of a load that
    // had already finished and leave the buffer pending.
    buffer.SetLoadState(kTextureLoadPending);
    // release() gives the source away before the answer is known, so after a refusal there is
    // nothing left to free here.
    const int32_t status = E2::ServerInterface::Get()->LoadTextureData(handle, source.release(), buffer.GetDesc(),
                                                                       ServerSampler(buffer.GetSampler()), true, true);
    // A refused load returns before Track(), so it adds no event to wait for.
    if (status != E2::kTextureLoadAccepted) {
        Zel::LogWarning("ServerResourceRenderClient::LoadTextureData> the server refused the image set (%d)", status);
        buffer.SetLoadState(kTextureLoadFailed);
        return false;
    }
    Track(buffer);
    return true;
}

// Follows the same steps as LoadTextureData(), but hands the server a block of pixels in memory
// instead of a source of mips.
bool ServerResourceRenderClient::LoadTexturePixels(ClientTextureBuffer& buffer, std::unique_ptr<uint8_t[]> pixels,
                                                   uint64_t)
{
    const uint64_t handle = pixels ? EnsureServerBuffer(buffer) : 0;
    if (handle == 0) {
        buffer.SetLoadState(kTextureLoadFailed);
        return false;
    }
    buffer.SetLoadState(kTextureLoadPending);
    const int32_t status = E2::ServerInterface::Get()->LoadTextureMemory(
        handle, pixels.release(), buffer.GetDesc(), ServerSampler(buffer.GetSampler()), true, true);
    if (status != E2::kTextureLoadAccepted) {
        Zel::LogWarning("ServerResourceRenderClient::LoadTexturePixels> the server refused the pixels (%d)", status);
        buffer.SetLoadState(kTextureLoadFailed);
        return false;
    }
    Track(buffer);
    return true;
}

// Returns at once if the buffer has no tracked load, either because none was accepted or because
// an earlier wait already saw it finish.
void ServerResourceRenderClient::WaitForLoad(ClientTextureBuffer& buffer)
{
    // A reference of its own keeps the event alive while the lock is free. Waiting under the lock
    // would block Track() and ReleaseTextureBuffer() for as long as the load takes.
    CXAutoReference<ClientBuffer::LoadEvent> event;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_events.find(&buffer);
        if (it == m_events.end())
            return;
        event = it->second;
    }
    // File time counts in units of 100 ns, so one millisecond is 10000 of them and the sum is an
    // absolute deadline.
    if (!event->WaitUntil(CXFileTimeNow() + ClientBuffer::kWaitLimitMillis * 10000)) {
        Zel::LogWarning("ServerResourceRenderClient::WaitForLoad> the texture load did not finish within %lld ms",
                        static_cast<long long>(ClientBuffer::kWaitLimitMillis));
        // The entry stays in the map after a timeout, so a later call can wait for the same load
        // again.
        return;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // Looked up again because the map may have changed during the wait. If a new load has put in
    // its own event, that one must stay.
    auto it = m_events.find(&buffer);
    if (it != m_events.end() && it->second.Get() == event.Get())
        m_events.erase(it);
}

void ServerResourceRenderClient::ReleaseTextureBuffer(ClientTextureBuffer& buffer)
{
    {
        // The map is keyed by address, so a stale entry could be taken for that of a later buffer
        // placed at the same address.
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.erase(&buffer);
    }
    uint64_t handle = buffer.GetServerHandle();
    if (handle == 0)
        return;
    // The buffer forgets its handle before the server releases it; the local copy is what gets
    // released.
    buffer.ClearServerHandle();
    if (E2::ServerInterface* server = E2::ServerInterface::Get())
        server->ReleaseServerObject(&handle);
}

void ServerResourceRenderClient::BindTextureBuffer(ClientTexture& texture, ClientTextureBuffer* buffer, bool streamable)
{
    // Asked before the lock: a texture given back is made again here, which
    // takes its own lock and may release a buffer (which takes this one).
    const uint64_t textureHandle = texture.GetServerHandle();
    // A null buffer, or one without a handle, gives 0, which erases the binding here and is sent
    // to the server as such.
    const uint64_t bufferHandle = buffer ? buffer->GetServerHandle() : 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (bufferHandle)
            m_boundBuffers[textureHandle] = bufferHandle;
        else
            m_boundBuffers.erase(textureHandle);
    }
    if (E2::ServerInterface* server = E2::ServerInterface::Get())
        server->SetTextureBuffer(textureHandle, bufferHandle, streamable ? 1 : 0);
}

// Builds a vertex and an index buffer from the caller's arrays and adds a component that draws
// them to the view. Returns the component's pointer as a number, or 0 on failure; the caller gives
// it back through RemoveUIComponent().
uint64_t ServerResourceRenderClient::CreateUIComponent(uint64_t view, const uint8_t* vertices, uint64_t vertexBytes,
                                                       const uint16_t* indices, uint32_t indexCount, uint64_t texture,
                                                       float order, uint8_t flagA, uint8_t flagB)
{
    // The cast gives null both without a server and for a server of another type.
    auto* server = dynamic_cast<E2::ServerInterfaceMain*>(E2::ServerInterface::Get());
    constexpr uint64_t kStride = sizeof(VertexP3fC01CT02f);
    // The bytes must be a whole number of vertices: four strides pass, four strides and one byte
    // do not. The count is handed on in 32 bits, hence the upper limit.
    if (!server || !vertices || !indices || indexCount == 0 || vertexBytes < kStride || vertexBytes % kStride != 0 ||
        vertexBytes / kStride > UINT32_MAX)
        return 0;
    // The server draws a texture buffer: the one the texture holds, bound
    // through this client (the server's own binding may still be queued).
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A handle with no recorded binding is passed on unchanged.
        const auto bound = m_boundBuffers.find(texture);
        if (bound != m_boundBuffers.end())
            texture = bound->second;
    }
    uint64_t vertexBuffer = server->RegisterClientObject(E2::KindVertexBuffer, Zel::String());
    uint64_t indexBuffer = server->RegisterClientObject(E2::KindIndexBuffer, Zel::String());
    E2::RenderUIComponent* component = nullptr;
    // If only one registration succeeded, nothing is loaded and the release loop below gives back
    // the one that exists.
    if (vertexBuffer && indexBuffer) {
        server->SetVertexBufferDecl(vertexBuffer, GetVertexDeclP3fC01CT02f());
        // The load takes ownership of its memory, so it gets copies and the caller's arrays need
        // not outlive this call.
        auto* vertexCopy = new uint8_t[vertexBytes];
        std::memcpy(vertexCopy, vertices, vertexBytes);
        // Widened before doubling: 3,000,000,000 indices take 6,000,000,000 bytes, more than 32
        // bits hold.
        auto* indexCopy = new uint8_t[uint64_t(indexCount) * 2];
        std::memcpy(indexCopy, indices, uint64_t(indexCount) * 2);
        // Owned loads: a refused one frees its copy.
        const bool loaded = server->LoadBufferData(vertexBuffer, vertexCopy, uint32_t(vertexBytes / kStride),
                                                   uint32_t(kStride), true, true, nullptr) &&
                            server->LoadBufferData(indexBuffer, reinterpret_cast<uint8_t*>(indexCopy), indexCount, 2,
                                                   true, true, nullptr);
        // The order loses its fraction in the cast, so 2.7 and 2.2 both become 2.
        if (loaded)
            component =
                server->AddUIComponent(view, int32_t(order), vertexBuffer, indexBuffer, texture, 0, flagA, flagB);
    }
    // The component holds its buffers.
    for (uint64_t* handle : {&vertexBuffer, &indexBuffer})
        if (*handle)
            server->ReleaseServerObject(handle);
    if (!component)
        Zel::LogWarning("ServerResourceRenderClient::CreateUIComponent> the server made no component of %u indices",
                        indexCount);
    return reinterpret_cast<uint64_t>(component);
}

void ServerResourceRenderClient::RemoveUIComponent(uint64_t view, uint64_t component)
{
    auto* server = dynamic_cast<E2::ServerInterfaceMain*>(E2::ServerInterface::Get());
    auto* held = reinterpret_cast<E2::RenderUIComponent*>(component);
    if (!server || !held)
        return;
    // Taken out of the view first, since Release() may destroy the component.
    server->RemoveUIComponent(view, held);
    held->Release();
}

// One part still loading is enough for true; status 2 is what counts as loading. A part that is
// null or not a render buffer is passed over by the cast.
bool ServerResourceRenderClient::IsUIComponentLoading(uint64_t component) const
{
    const auto* held = reinterpret_cast<const E2::RenderUIComponent*>(component);
    if (!held)
        return false;
    // The source is the component's vertex buffer, its first object the index buffer.
    for (E2::RenderResource* part : {held->GetSource(), held->GetObject(0)})
        if (const auto* buffer = dynamic_cast<const E2::RenderBuffer*>(part))
            if (buffer->GetLoadStatus() == 2)
                return true;
    return false;
}
