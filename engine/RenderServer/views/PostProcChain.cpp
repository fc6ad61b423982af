#include "views/PostProcChain.h"

#include <utility>

namespace E2 {

PostProcChainProxy::PostProcChainProxy(std::vector<RenderResource*> effects) : m_effects(std::move(effects))
{
    for (RenderResource* e : m_effects)
        e->AddRef();
}

PostProcChainProxy::~PostProcChainProxy()
{
    for (RenderResource* e : m_effects)
        e->Release();
}

PostProcChain::~PostProcChain()
{
    PrepareForDelete();
}

bool PostProcChain::AddEffect(RenderResource* effect)
{
    if (!effect)
        return false;
    effect->AddRef();
    std::lock_guard<std::mutex> hold(m_lock);
    m_effects.push_back(effect);
    ++m_changes;
    return true;
}

bool PostProcChain::HasChangedSince(uint32_t& seen) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const bool changed = seen != m_changes;
    seen = m_changes;
    return changed;
}

PostProcChainProxy* PostProcChain::GetProxy()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_proxy || m_proxyChanges != m_changes) {
        if (m_proxy)
            m_proxy->Release();
        m_proxy = new PostProcChainProxy(m_effects);
        m_proxyChanges = m_changes;
    }
    m_proxy->AddRef();
    return m_proxy;
}

size_t PostProcChain::GetEffectCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_effects.size();
}

bool PostProcChain::PrepareForDelete()
{
    std::vector<RenderResource*> effects;
    PostProcChainProxy* proxy = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        effects.swap(m_effects);
        std::swap(proxy, m_proxy);
        ++m_changes;
    }
    if (proxy)
        proxy->Release();
    for (RenderResource* e : effects)
        e->Release();
    return true;
}

} // namespace E2
