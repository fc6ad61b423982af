/*
 * Forwards to a semaphore handle; Unlock gives back one unit, and with a null handle both releases
 * return false.
 */
#include "sync/ZelSemaphore.h"

namespace Zel {

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount, const char*)
{
    m_handle = WaitHandle::NewSemaphore(initialCount, maximumCount);
}

bool Semaphore::Release(int32_t count)
{
    return m_handle && m_handle->ReleaseSemaphore(count);
}

bool Semaphore::Unlock()
{
    return m_handle && m_handle->ReleaseSemaphore(1);
}

} // namespace Zel
