#pragma once

#include "memory/CXHandle.h"

// The kernel's mutex: unnamed, created unowned, re-entrant for its owner (each
// Lock needs its Unlock). Lock waits without a time limit.
class CXMutex : public CXHandle
{
public:
    CXMutex() { Create(); }

    // Makes the mutex when there is none yet; true when there is one.
    bool Create()
    {
        if (!m_handle)
            m_handle = Zel::WaitHandle::NewMutex(false);
        return m_handle != nullptr;
    }
    bool Lock() { return Zel::WaitHandle::Wait(m_handle, Zel::kInfinite) == Zel::kWaitObject0; }
    bool Unlock() { return m_handle && m_handle->ReleaseMutex(); }

    // Holds the mutex for a scope.
    class Hold
    {
    public:
        explicit Hold(CXMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
        ~Hold() { m_mutex.Unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        CXMutex& m_mutex;
    };
};
