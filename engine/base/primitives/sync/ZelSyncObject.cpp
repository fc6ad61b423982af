/*
 * Supplies the defaults: Lock waits on the owned handle, while Release and Unlock refuse unless a
 * subclass overrides them.
 */
#include "sync/ZelSyncObject.h"

namespace Zel {

SyncObject::~SyncObject()
{
    delete m_handle;
}

bool SyncObject::Lock(int32_t timeoutMs)
{
    return WaitHandle::Wait(m_handle, timeoutMs) == kWaitObject0;
}

bool SyncObject::Release(int32_t)
{
    return false;
}

bool SyncObject::Unlock()
{
    return false;
}

} // namespace Zel
