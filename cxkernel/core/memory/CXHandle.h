#pragma once

#include "sync/ZelWaitHandle.h"

// A kernel wrapper of one waitable handle (mutex or event), owned.
class CXHandle
{
public:
    CXHandle() = default;
    ~CXHandle() { Close(); }
    CXHandle(const CXHandle&) = delete;
    CXHandle& operator=(const CXHandle&) = delete;

    Zel::WaitHandle* Get() const { return m_handle; }
    void Close()
    {
        delete m_handle;
        m_handle = nullptr;
    }

    // A wait of 0 ms: true unless it timed out (a failed wait reads as
    // signalled). Like any wait it takes what it finds: a free mutex, an
    // auto-reset event's signal.
    static bool IsSignalled(Zel::WaitHandle* handle) { return Zel::WaitHandle::Wait(handle, 0) != Zel::kWaitTimeout; }
    bool IsSignalled() const { return IsSignalled(m_handle); }

protected:
    Zel::WaitHandle* m_handle = nullptr;
};
