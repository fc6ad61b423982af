#include "textures/ServerResourceRenderClient.h"

#include "log/ZelLogChannel.h"
#include "textures/RenderTextureBuffer.h"
#include "time/CXTime.h"

ServerResourceRenderClient::~ServerResourceRenderClient()
{
    if (&ResourceRenderClient::Get() == this)
        ResourceRenderClient::Install(nullptr);
}

uint64_t ServerResourceRenderClient::RegisterTexture(ClientTexture&)
{
    E2::ServerInterface* server = E2::ServerInterface::Get();
    return server ? server->RegisterClientObject(E2::KindTexture, Zel::String()) : 0;
}

void ServerResourceRenderClient::ReleaseTexture(ClientTexture& texture)
{
    uint64_t handle = texture.GetServerHandle();
    if (handle == 0)
        return;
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

uint64_t ServerResourceRenderClient::EnsureServerBuffer(ClientTextureBuffer& buffer)
{
    if (buffer.GetServerHandle() != 0)
        return buffer.GetServerHandle();
    E2::ServerInterface* server = E2::ServerInterface::Get();
    if (!server)
        return 0;
    buffer.SetServerHandle(server->RegisterClientObject(E2::KindTextureBuffer, Zel::String()));
    return buffer.GetServerHandle();
}

void ServerResourceRenderClient::Track(ClientTextureBuffer& buffer)
{
    auto event = CXAutoReference<ClientBuffer::LoadEvent>::Adopt(new ClientBuffer::LoadEvent());
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events[&buffer] = event;
    }
    // The completion holds the buffer: it sets its state whenever the server ends the load.
    auto held = CXAutoReference<ClientTextureBuffer>::Share(&buffer);
    E2::ServerInterface* server = E2::ServerInterface::Get();
    if (!server)
        return;
    server->BufferCallbackImmed(buffer.GetServerHandle(), [held, event](E2::RenderResource*, bool loaded) {
        held->SetLoadState(loaded ? kTextureLoaded : kTextureLoadFailed);
        event->Set();
    });
}

bool ServerResourceRenderClient::LoadTextureData(ClientTextureBuffer& buffer, std::unique_ptr<MipSource> source)
{
    const uint64_t handle = source ? EnsureServerBuffer(buffer) : 0;
    if (handle == 0) {
        buffer.SetLoadState(kTextureLoadFailed);
        return false;
    }
    buffer.SetLoadState(kTextureLoadPending);
    const int32_t status = E2::ServerInterface::Get()->LoadTextureData(handle, source.release(), buffer.GetDesc(),
                                                                       ServerSampler(buffer.GetSampler()), true, true);
    if (status != E2::kTextureLoadAccepted) {
        Zel::LogWarning("ServerResourceRenderClient::LoadTextureData> the server refused the image set (%d)", status);
        buffer.SetLoadState(kTextureLoadFailed);
        return false;
    }
    Track(buffer);
    return true;
}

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

void ServerResourceRenderClient::WaitForLoad(ClientTextureBuffer& buffer)
{
    CXAutoReference<ClientBuffer::LoadEvent> event;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_events.find(&buffer);
        if (it == m_events.end())
            return;
        event = it->second;
    }
    if (!event->WaitUntil(CXFileTimeNow() + ClientBuffer::kWaitLimitMillis * 10000)) {
        Zel::LogWarning("ServerResourceRenderClient::WaitForLoad> the texture load did not finish within %lld ms",
                        static_cast<long long>(ClientBuffer::kWaitLimitMillis));
        return;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_events.find(&buffer);
    if (it != m_events.end() && it->second.Get() == event.Get())
        m_events.erase(it);
}

void ServerResourceRenderClient::ReleaseTextureBuffer(ClientTextureBuffer& buffer)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.erase(&buffer);
    }
    uint64_t handle = buffer.GetServerHandle();
    if (handle == 0)
        return;
    buffer.SetServerHandle(0);
    if (E2::ServerInterface* server = E2::ServerInterface::Get())
        server->ReleaseServerObject(&handle);
}

void ServerResourceRenderClient::BindTextureBuffer(ClientTexture& texture, ClientTextureBuffer* buffer, bool streamable)
{
    if (E2::ServerInterface* server = E2::ServerInterface::Get())
        server->SetTextureBuffer(texture.GetServerHandle(), buffer ? buffer->GetServerHandle() : 0, streamable ? 1 : 0);
}
