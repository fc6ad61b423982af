#include "materials/RenderMaterial.h"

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
    if (m_proxy->GetRefCount() > 1) {
        MaterialProxy* copy = m_proxy->Copy();
        if (!copy)
            return nullptr;
        m_proxy->Release();
        m_proxy = copy;
        ++m_copies;
    }
    return m_proxy;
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
