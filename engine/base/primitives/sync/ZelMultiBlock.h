#pragma once

#include <atomic>
#include <cstdint>

#include "sync/ZelWEvent.h"

namespace Zel {

// A countdown: Add announces outstanding work, each Unlock finishes one unit,
// Lock waits until nothing is outstanding. Open (its event set) at count 0.
class MultiBlock : public SyncObject
{
public:
    explicit MultiBlock(int32_t count = 0);

    bool Lock(int32_t timeoutMs) override;
    bool Unlock() override;
    void Add(int32_t count);
    int32_t GetCount() const { return m_count.load(); }

private:
    std::atomic<int32_t> m_count;
    WEvent m_open;
};

} // namespace Zel
