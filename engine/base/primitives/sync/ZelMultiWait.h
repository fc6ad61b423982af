#pragma once

#include <cstdint>
#include <vector>

#include "sync/ZelSyncObject.h"

namespace Zel {

// A wait over several sync objects. What a wait acquires is given back (the
// objects' Unlock) when the MultiWait is destroyed.
class MultiWait
{
public:
    // Result codes of Wait.
    static constexpr uint32_t kTimedOut = 1;
    static constexpr uint32_t kSignalled = 0x10000000; // + index
    static constexpr uint32_t kAbandoned = 0x20000000; // + index
    static constexpr uint32_t kFailed = 0;

    // The objects array is the caller's and must outlive the wait. With waitNow
    // it waits for any object without limit at once.
    MultiWait(SyncObject* const* objects, uint32_t count, bool waitNow);
    ~MultiWait();

    MultiWait(const MultiWait&) = delete;
    MultiWait& operator=(const MultiWait&) = delete;

    // Waits for any object, or for all with waitAll.
    uint32_t Wait(int32_t timeoutMs, bool waitAll);
    bool IsAcquired(uint32_t index) const { return index < m_count && m_acquired[index] != 0; }
    uint32_t GetCount() const { return m_count; }

private:
    std::vector<WaitHandle*> m_handles;
    std::vector<uint8_t> m_acquired;
    uint32_t m_count;
    SyncObject* const* m_objects;
};

} // namespace Zel
