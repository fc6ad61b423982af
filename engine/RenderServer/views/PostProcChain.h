#pragma once

#include "server/RenderResource.h"
#include "sync/ZelReferenceCount.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace E2 {

class PostProcEffect;
class PostProcEffectProxy;

// A snapshot of a chain: the effect instances in order, each held with a
// reference. It never changes once made; the draw side reads only these.
class PostProcChainProxy : public Zel::ReferenceCount
{
public:
    explicit PostProcChainProxy(std::vector<PostProcEffectProxy*> instances);
    ~PostProcChainProxy() override;
    const std::vector<PostProcEffectProxy*>& GetInstances() const { return m_instances; }

private:
    std::vector<PostProcEffectProxy*> m_instances;
};

// A view's post-processing (object kind 21): effects in the order they run.
// It takes effects until a view takes it (locked); the client side learns it
// is attached at once through the attached flag. Each draw-state build asks
// whether the effects' instances still match the snapshot (every effect
// command clones a snapshotted instance, so any change shows).
//
// The effect list and snapshot are under the chain's leaf lock: commands and
// snapshots of one chain never overlap in the frame pipeline, the lock only
// keeps a stray caller from tearing them.
class PostProcChain : public RenderResource
{
public:
    PostProcChain() = default;
    ~PostProcChain() override;

    // Appends the effect with a reference; false when locked or not an effect.
    bool AddEffect(RenderResource* effect);
    // Sets the attached byte and answers its previous value (client thread).
    uint8_t MarkAttached() { return m_attached.exchange(1, std::memory_order_acq_rel); }
    uint8_t MarkInUse() { return MarkAttached(); }
    bool IsInUse() const { return m_attached.load(std::memory_order_acquire) != 0; }
    // A view took the chain: no more effects.
    void Lock();
    bool IsLocked() const;

    bool IsProxyStale();
    // The current snapshot with a reference for the caller.
    PostProcChainProxy* GetProxy();
    size_t GetEffectCount() const;
    std::vector<PostProcEffect*> GetEffects() const;

    bool PrepareForDelete() override;

private:
    bool IsStaleLocked();

    mutable std::mutex m_lock;
    std::vector<PostProcEffect*> m_effects;
    PostProcChainProxy* m_snapshot = nullptr;
    std::atomic<uint8_t> m_attached{0};
    uint8_t m_locked = 0;
    uint8_t m_stale = 1;
};

} // namespace E2
