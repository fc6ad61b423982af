#pragma once

#include "server/RenderResource.h"
#include "sync/ZelReferenceCount.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace E2 {

// What the draw side reads of a chain: its effects in order, each held with
// a reference. It never changes once made.
class PostProcChainProxy : public Zel::ReferenceCount
{
public:
    explicit PostProcChainProxy(std::vector<RenderResource*> effects);
    ~PostProcChainProxy() override;
    const std::vector<RenderResource*>& GetEffects() const { return m_effects; }

private:
    std::vector<RenderResource*> m_effects;
};

// A view's post-processing: effect instances in the order they run. A chain
// is open for new effects until it is first given to a view; from then on it
// is in use and stays so. No effect definitions or passes exist yet, so a
// chain only carries its effects to the view's proxy.
//
// The effect list and the change count are under the chain's leaf lock: the
// queue thread appends while a cull may build a proxy.
class PostProcChain : public RenderResource
{
public:
    PostProcChain() = default;
    ~PostProcChain() override;

    // Appends the effect with a reference; false for a null effect.
    bool AddEffect(RenderResource* effect);
    // Sets the in-use byte and answers its previous value.
    uint8_t MarkInUse() { return m_inUse.exchange(1, std::memory_order_acq_rel); }
    bool IsInUse() const { return m_inUse.load(std::memory_order_acquire) != 0; }

    // Whether the chain changed since the caller's count was taken; the
    // count is brought up to date.
    bool HasChangedSince(uint32_t& seen) const;
    // The current proxy with a reference for the caller.
    PostProcChainProxy* GetProxy();
    size_t GetEffectCount() const;

    bool PrepareForDelete() override;

private:
    mutable std::mutex m_lock;
    std::vector<RenderResource*> m_effects;
    uint32_t m_changes = 1;
    PostProcChainProxy* m_proxy = nullptr;
    uint32_t m_proxyChanges = 0;
    std::atomic<uint8_t> m_inUse{0};
};

} // namespace E2
