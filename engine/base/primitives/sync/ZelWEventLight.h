#pragma once

#include <atomic>
#include <cstdint>

#include "sync/ZelWEvent.h"

namespace Zel {

// An event with a waiter count that its users keep, so that the side that
// sets it can skip the set when nobody waits.
class WEventLight : public WEvent
{
public:
    explicit WEventLight(bool manualReset = false, bool initiallySet = false, const char* name = nullptr)
        : WEvent(manualReset, initiallySet, name)
    {
    }

    std::atomic<int32_t>& WaiterCount() { return m_waiters; }

private:
    std::atomic<int32_t> m_waiters{0};
};

} // namespace Zel
