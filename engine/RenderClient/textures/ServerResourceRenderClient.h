#pragma once

#include "buffers/ClientBuffer.h"
#include "renderclient/ClientTexture.h"

#include <map>
#include <mutex>

// The asset resources' textures over the render server's client interface:
// client textures and texture buffers register their server objects, loads
// of image sets and of pixels in memory go to the server, and a load the
// server accepted is tracked by a counted event that the server's completion
// signals (it also sets the buffer's load state). Without a server every load
// is refused, as with no client at all. The program installs one at start-up.
//
// Lock order: m_lock is a leaf; no server call is made under it.
class ServerResourceRenderClient final : public ResourceRenderClient
{
public:
    // Adds the sweep of the resources' textures to what runs before a server stops.
    ServerResourceRenderClient();
    ~ServerResourceRenderClient() override;

    // No server interface is published.
    bool WaitsForServer() const override;
    uint64_t RegisterTexture(ClientTexture& texture) override;
    void ReleaseTexture(ClientTexture& texture) override;
    bool LoadTextureData(ClientTextureBuffer& buffer, std::unique_ptr<MipSource> source) override;
    bool LoadTexturePixels(ClientTextureBuffer& buffer, std::unique_ptr<uint8_t[]> pixels, uint64_t bytes) override;
    // Bounded as ClientBuffer::WaitForLoad.
    void WaitForLoad(ClientTextureBuffer& buffer) override;
    void ReleaseTextureBuffer(ClientTextureBuffer& buffer) override;
    void BindTextureBuffer(ClientTexture& texture, ClientTextureBuffer* buffer, bool streamable) override;
    // An interface component of the view over copies of the geometry (24-byte
    // "S0_P3fC01CT02f" vertices) and the texture's buffer as this client last
    // bound it (the handle itself when it names no texture this client
    // binds); 0 when the server makes none. The component holds what it
    // draws; removing it gives the caller's reference back.
    uint64_t CreateUIComponent(uint64_t view, const uint8_t* vertices, uint64_t vertexBytes, const uint16_t* indices,
                               uint32_t indexCount, uint64_t texture, float order, uint8_t flagA,
                               uint8_t flagB) override;
    void RemoveUIComponent(uint64_t view, uint64_t component) override;
    // Its vertex or index buffer's load has not ended (the draw stage skips
    // a component until both have).
    bool IsUIComponentLoading(uint64_t component) const override;

    // The load's sampler in the server's terms (the codes are the same; 0 is the default).
    static E2::SamplerDesc ServerSampler(const ResourceSamplerDesc& sampler);

private:
    // The buffer's server object, registered on first use; 0 when none can be made.
    // The buffer remembers this client as its maker.
    uint64_t EnsureServerBuffer(ClientTextureBuffer& buffer);
    void Track(ClientTextureBuffer& buffer);

    std::mutex m_lock;
    std::map<const ClientTextureBuffer*, CXAutoReference<ClientBuffer::LoadEvent>> m_events;
    // Texture handle to the server handle of the buffer last bound to it.
    std::map<uint64_t, uint64_t> m_boundBuffers;
};
