#pragma once

#include "sync/ZelSyncObject.h"

namespace Zel {

// Holds a sync object for a scope.
class ScopedLock
{
public:
    explicit ScopedLock(SyncObject& object, bool lockNow = true) : m_object(object)
    {
        if (lockNow)
            m_held = m_object.Lock(kInfinite);
    }
    ~ScopedLock() { Unlock(); }

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    // True when the lock is no longer held.
    bool Unlock()
    {
        if (m_held)
            m_held = !m_object.Unlock();
        return !m_held;
    }
    bool IsHeld() const { return m_held; }

private:
    SyncObject& m_object;
    bool m_held = false;
};

} // namespace Zel
