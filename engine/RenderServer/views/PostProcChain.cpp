/*
 * Collects effects under a lock and hands out counted snapshots of their instances. AddEffect
 * marks the snapshot stale; GetProxy rebuilds it when it is missing or stale and gives the caller
 * a reference. A replaced snapshot lives on while somebody still holds it.
 */
#include "views/PostProcChain.h"

#include "postprocess/PostProcEffect.h"

#include <utility>

namespace E2 {

PostProcChainProxy::PostProcChainProxy(std::vector<PostProcEffectProxy*> instances) : m_instances(std::move(instances))
{
    for (PostProcEffectProxy* i : m_instances)
        i->AddRef();
}

PostProcChainProxy::~PostProcChainProxy()
{
    for (PostProcEffectProxy* i : m_instances)
        i->Release();
}

PostProcChain::~PostProcChain()
{
    // Running this a second time is harmless: the first run leaves an empty list and no snapshot.
    PrepareForDelete();
}

bool PostProcChain::AddEffect(RenderResource* effect)
{
    auto* e = dynamic_cast<PostProcEffect*>(effect);
    std::lock_guard<std::mutex> hold(m_lock);
    if (!e || m_locked)
        return false;
    e->AddRef();
    m_effects.push_back(e);
    m_stale = 1;
    return true;
}

void PostProcChain::Lock()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_locked = 1;
}

bool PostProcChain::IsLocked() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_locked != 0;
}

bool PostProcChain::IsStaleLocked()
{
    if (m_stale)
        return true;
    const std::vector<PostProcEffectProxy*> none;
    const std::vector<PostProcEffectProxy*>& held = m_snapshot ? m_snapshot->GetInstances() : none;
    bool stale = false;
    size_t i = 0;
    for (PostProcEffect* e : m_effects) {
        // The loop goes on after a mismatch, so EnsureInstance reaches each effect. The index i
        // counts only effects with an instance: with effects A, B, C and none for B, a held list
        // of two matches A at 0 and C at 1, and i ends at 2.
        e->EnsureInstance();
        if (!e->GetInstance())
            continue; // no instance: not part of a snapshot either
        if (i >= held.size() || held[i] != e->GetInstance())
            stale = true;
        ++i;
    }
    if (i != held.size())
        stale = true;
    // A true answer sticks until GetProxy rebuilds; a false one is worked out again on the next
    // call.
    m_stale = stale ? 1 : 0;
    return stale;
}

bool PostProcChain::IsProxyStale()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return IsStaleLocked();
}

PostProcChainProxy* PostProcChain::GetProxy()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_snapshot || IsStaleLocked()) {
        std::vector<PostProcEffectProxy*> instances;
        // Null instances are left out because the snapshot's constructor calls AddRef on each
        // pointer.
        for (PostProcEffect* e : m_effects)
            if (PostProcEffectProxy* i = e->GetInstanceForChain())
                instances.push_back(i);
        if (m_snapshot)
            m_snapshot->Release();
        m_snapshot = new PostProcChainProxy(std::move(instances));
        m_stale = 0;
    }
    m_snapshot->AddRef();
    return m_snapshot;
}

size_t PostProcChain::GetEffectCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_effects.size();
}

std::vector<PostProcEffect*> PostProcChain::GetEffects() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_effects;
}

bool PostProcChain::PrepareForDelete()
{
    std::vector<PostProcEffect*> effects;
    PostProcChainProxy* snapshot = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Taken out under the lock but released after it, since a last Release may run a
        // destructor, and that is kept out of the time m_lock is held.
        effects.swap(m_effects);
        std::swap(snapshot, m_snapshot);
        m_stale = 1;
    }
    if (snapshot)
        snapshot->Release();
    for (PostProcEffect* e : effects)
        e->Release();
    return true;
}

} // namespace E2
