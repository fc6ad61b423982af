#pragma once

#include <atomic>
#include <cstdint>

namespace Zel {

// The intrusive count of the engine's shared objects. A new object holds its
// creator's reference; the Release that takes the count to 0 destroys it.
// The count is not checked: an owner must balance its calls.
class ReferenceCount
{
public:
    ReferenceCount() = default;
    ReferenceCount(const ReferenceCount&) = delete;
    ReferenceCount& operator=(const ReferenceCount&) = delete;

    virtual void AddRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
    // True when this call destroyed the object.
    virtual bool Release()
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            Destroy();
            return true;
        }
        return false;
    }
    virtual void Destroy() { delete this; }
    virtual ~ReferenceCount() = default;

    int32_t GetRefCount() const { return m_count.load(std::memory_order_relaxed); }
    // The count read with acquire order: what the threads that dropped their
    // references wrote before they did is seen after it.
    int32_t GetRefCountAcquire() const { return m_count.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_count{1};
};

} // namespace Zel
