#include "materials/RenderMaterial.h"

#include "interface/RenderInterfaceValues.h"
#include "materials/MaterialTypeRegistry.h"
#include "scene/CullContext.h"

namespace E2 {

RenderMaterial::~RenderMaterial()
{
    PrepareForDelete();
}

bool RenderMaterial::PrepareForDelete()
{
    SetProxy(nullptr);
    return true;
}

void RenderMaterial::SetProxy(MaterialProxy* proxy)
{
    if (proxy)
        proxy->AddRef();
    if (m_proxy)
        m_proxy->Release();
    m_proxy = proxy;
}

bool RenderMaterial::EnsureProxy(const RenderMaterial* other)
{
    if (m_proxy)
        return true;
    if (!other || !other->m_proxy)
        return false;
    m_proxy = other->m_proxy->Copy();
    return m_proxy != nullptr;
}

// Draw entries hold a reference to every proxy they may still draw: a proxy
// held by anyone but this material is copied, whatever frame it was drawn in.
MaterialProxy* RenderMaterial::ProxyToChange()
{
    if (!m_proxy)
        return nullptr;
    // Counted through a read-modify-write: a draw's last release of the
    // proxy happens before this change of it (a plain load would not order
    // the drawing thread's binds before the writes below).
    m_proxy->AddRef();
    const bool held = m_proxy->GetRefCount() > 2;
    m_proxy->Release();
    if (held) {
        MaterialProxy* copy = m_proxy->Copy();
        if (!copy)
            return nullptr;
        m_proxy->Release();
        m_proxy = copy;
        ++m_copies;
    }
    return m_proxy;
}

bool RenderMaterial::Build(const RenderIface::RenderMaterialDescriptor& descriptor)
{
    MaterialProxy* proxy = MaterialTypeRegistry::Get().Make(descriptor.GetType().TextOrEmpty(), descriptor);
    if (!proxy)
        return false;
    SetProxy(proxy);
    proxy->Release();
    return true;
}

bool RenderMaterial::SetParameter(const char* name, const MaterialParameter& value)
{
    MaterialProxy* proxy = ProxyToChange();
    return proxy && proxy->SetParameter(name, value);
}

bool RenderMaterial::SetTexture(const char* name, RenderResource* texture)
{
    MaterialProxy* proxy = ProxyToChange();
    return proxy && proxy->SetTexture(name, texture);
}

bool RenderMaterial::SetObject(const char* name, RenderResource* object)
{
    MaterialProxy* proxy = ProxyToChange();
    return proxy && proxy->SetObject(name, object);
}

bool RenderMaterial::SetOverride(const MaterialProxy::RenderStateOverride& value)
{
    MaterialProxy* proxy = ProxyToChange();
    if (!proxy)
        return false;
    proxy->SetRenderStateOverride(value);
    return true;
}

bool RenderMaterial::ClearOverride()
{
    MaterialProxy* proxy = ProxyToChange();
    if (!proxy)
        return false;
    proxy->ClearRenderStateOverride();
    return true;
}

void RenderMaterial::Dump(CullContext& writer) const
{
    if (!writer.IsDumpOn())
        return;
    writer.DumpLine("Material: %p", static_cast<const void*>(this));
    writer.OpenDumpGroup();
    writer.DumpDebugName("Material", nullptr); // materials keep no debug name
    writer.CloseDumpGroup();
}

} // namespace E2
