#pragma once

#include "materials/MaterialProxy.h"
#include "server/RenderResource.h"

namespace E2 {

class CullContext;
namespace RenderIface {
class RenderMaterialDescriptor;
}

// The server's handle on one material instance: it owns the material proxy
// the draw lists read. The client's commands change it on the queue thread
// while draws of earlier frames may still read the proxy, so a change to a
// proxy that anyone else holds (a draw entry) goes to a copy.
class RenderMaterial : public RenderResource
{
public:
    RenderMaterial() = default;
    ~RenderMaterial() override;

    void SetName(const Zel::String&, bool) override {}
    bool PrepareForDelete() override;

    // Takes a reference to the proxy (null: none); the previous one goes.
    void SetProxy(MaterialProxy* proxy);
    MaterialProxy* GetProxy() const { return m_proxy; }
    // When this material has none, it takes a copy of the other's proxy.
    bool EnsureProxy(const RenderMaterial* other);
    // The proxy for a draw entry (the entry takes its own reference).
    MaterialProxy* GetProxyForDraw() const { return m_proxy; }
    // A new proxy of the descriptor's material type; false (nothing changed)
    // when no type of that name is known.
    bool Build(const RenderIface::RenderMaterialDescriptor& descriptor);
    // The client's inputs, set on a proxy no draw still holds; false when
    // there is no proxy or its type has no slot of that name.
    bool SetParameter(const char* name, const MaterialParameter& value);
    bool SetTexture(const char* name, RenderResource* texture);
    bool SetObject(const char* name, RenderResource* object);
    // Changes the render-state override on a proxy no draw still holds.
    bool SetOverride(const MaterialProxy::RenderStateOverride& value);
    bool ClearOverride();
    int32_t GetBlendGroup() const { return m_proxy ? m_proxy->GetBlendGroup() : MaterialProxy::kUseDefault; }
    int32_t GetCopyCount() const { return m_copies; }
    // Lists the material in a scene dump (nothing while the dump is off).
    void Dump(CullContext& writer) const;

private:
    // The proxy to change: the same one when only this material holds it.
    MaterialProxy* ProxyToChange();

    MaterialProxy* m_proxy = nullptr;
    int32_t m_copies = 0;
};

} // namespace E2
