/*
 * Forwards to a mutex handle; Release ignores its count and, like Unlock, drops one level of the
 * caller's ownership.
 */
#include "sync/ZelMutex.h"

namespace Zel {

Mutex::Mutex(bool initialOwner, const char*)
{
    m_handle = WaitHandle::NewMutex(initialOwner);
}

bool Mutex::Release(int32_t)
{
    return m_handle && m_handle->ReleaseMutex();
}

bool Mutex::Unlock()
{
    return m_handle && m_handle->ReleaseMutex();
}

} // namespace Zel
