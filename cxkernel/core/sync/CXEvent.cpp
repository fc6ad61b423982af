/*
 * Wraps an engine wait handle as an event; Set, Reset and the waits return false until Create has
 * made the handle.
 */
#include "sync/CXEvent.h"

#include "time/CXClockWait.h"
#include "time/CXTime.h"
#include "sync/ZelWaitHandle.h"

#include <algorithm>

bool CXEvent::Create()
{
    if (!m_handle)
        m_handle = Zel::WaitHandle::NewEvent(true, false);
    return m_handle != nullptr;
}

bool CXEvent::Set()
{
    return m_handle && m_handle->Set();
}

bool CXEvent::Reset()
{
    return m_handle && m_handle->Reset();
}

bool CXEvent::IsSet() const
{
    return m_handle && Zel::WaitHandle::Wait(m_handle, 0) == Zel::kWaitObject0;
}

bool CXEvent::WaitUntil(int64_t deadline)
{
    if (!m_handle)
        return false;
    for (;;) {
        const int64_t remaining = std::max<int64_t>(0, CXTimeSpanToMillis(deadline - CXFileTimeNow()));
        // On a test clock the wait comes back in short slices to re-read it.
        const int64_t slice = std::min<int64_t>(CXClockWaitSliceMillis(remaining), INT32_MAX);
        if (Zel::WaitHandle::Wait(m_handle, int32_t(slice)) == Zel::kWaitObject0)
            return true;
        // A slice covering all the remaining time ends the wait. With 3,000,000,000 ms left the
        // slice is capped at INT32_MAX, so the loop reads the clock again and goes on.
        if (remaining <= slice)
            return false;
    }
}

void CXEvent::Close()
{
    delete m_handle;
    m_handle = nullptr;
}
