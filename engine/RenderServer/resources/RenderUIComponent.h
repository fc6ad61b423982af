#pragma once

#include "server/RenderResource.h"

#include <cstdint>

namespace E2 {

class RenderServerManager;
class RenderTextureBuffer;
class VertexBindCache;

// A piece of user interface a view draws: a value, its source and three
// objects, each held with a counted reference, and two flags.
class RenderUIComponent : public RenderResource
{
public:
    RenderUIComponent(int32_t value, RenderResource* source, RenderResource* a, RenderResource* b, RenderResource* c,
                      uint8_t flagA, uint8_t flagB);
    ~RenderUIComponent() override;

    int32_t GetValue() const { return m_value; }
    RenderResource* GetSource() const { return m_source; }
    RenderResource* GetObject(int32_t i) const { return i >= 0 && i < 3 ? m_objects[i] : nullptr; }
    uint8_t GetFlagA() const { return m_flagA; }
    uint8_t GetFlagB() const { return m_flagB; }
    // The bind cache its geometry is drawn through, made on first use by the
    // server (null without one). Read on the side that builds view proxies.
    VertexBindCache* EnsureBindCache();
    // The texture a texture source stands for: the source itself when it is
    // a texture buffer; null otherwise.
    static RenderTextureBuffer* TextureOf(RenderResource* source);

private:
    int32_t m_value;
    RenderResource* m_source;
    RenderResource* m_objects[3];
    uint8_t m_flagA;
    uint8_t m_flagB;
    VertexBindCache* m_bindCache = nullptr;
};

// Where the view-listener commands' executors make their components. The
// server manager makes one while it starts and publishes it until shutdown.
class UIComponentFactory
{
public:
    explicit UIComponentFactory(RenderServerManager* server) : m_server(server) {}
    static UIComponentFactory* GetPublished();
    static void Publish(UIComponentFactory* factory);

    // Null when the component cannot be allocated.
    RenderUIComponent* CreateUIComponent(int32_t value, RenderResource* source, RenderResource* a, RenderResource* b,
                                         RenderResource* c, uint8_t flagA, uint8_t flagB);
    RenderServerManager* GetServer() const { return m_server; }

private:
    RenderServerManager* m_server;
};

} // namespace E2
