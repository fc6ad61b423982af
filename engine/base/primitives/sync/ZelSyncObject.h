#pragma once

#include <cstdint>

#include "sync/ZelWaitHandle.h"

namespace Zel {

// Base of the engine's locks, events and semaphores: one waitable handle (null
// for objects without one) behind one interface, so that any member can be
// waited on and released alike and combined in a MultiWait.
class SyncObject
{
public:
    SyncObject() = default;
    virtual ~SyncObject();

    SyncObject(const SyncObject&) = delete;
    SyncObject& operator=(const SyncObject&) = delete;

    virtual WaitHandle* GetHandle() const { return m_handle; }
    // Acquire or wait; true when acquired or signalled within the time-out.
    virtual bool Lock(int32_t timeoutMs);
    // Hand back count units (semaphore) or the ownership (mutex).
    virtual bool Release(int32_t count);
    // Give up one acquisition.
    virtual bool Unlock();

protected:
    WaitHandle* m_handle = nullptr;
};

} // namespace Zel
