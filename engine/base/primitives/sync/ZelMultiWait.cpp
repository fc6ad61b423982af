/*
 * Turns an array of sync objects into an array of their handles, waits on those, and records per
 * object what a wait took so that the destructor can hand it back through Unlock.
 */
#include "sync/ZelMultiWait.h"

namespace Zel {

MultiWait::MultiWait(SyncObject* const* objects, uint32_t count, bool waitNow)
    : m_handles(count), m_acquired(count, 0), m_count(count), m_objects(objects)
{
    for (uint32_t i = 0; i < count; ++i)
        m_handles[i] = objects[i] ? objects[i]->GetHandle() : nullptr;
    if (waitNow)
        Wait(kInfinite, false);
}

MultiWait::~MultiWait()
{
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_acquired[i])
            m_acquired[i] = !m_objects[i]->Unlock();
    }
}

uint32_t MultiWait::Wait(int32_t timeoutMs, bool waitAll)
{
    const uint32_t r = WaitHandle::WaitMultiple(m_handles.data(), m_count, waitAll, timeoutMs);
    if (r == kWaitTimeout)
        return kTimedOut;
    // The time-out was handled above, and kWaitFailed lies far above any index, so it drops
    // through both range checks to kFailed.
    if (r < kWaitObject0 + m_count) {
        const uint32_t index = r - kWaitObject0;
        if (waitAll) {
            for (uint32_t i = 0; i < m_count; ++i)
                m_acquired[i] = 1;
        } else {
            m_acquired[index] = 1;
        }
        return kSignalled + index;
    }
    if (r >= kWaitAbandoned0 && r < kWaitAbandoned0 + m_count)
        return kAbandoned + (r - kWaitAbandoned0);
    return kFailed;
}

} // namespace Zel
