#pragma once

#include <cstdint>

namespace Zel {
class WaitHandle;
}

// A manual-reset event, not signalled when created.
class CXEvent
{
public:
    CXEvent() = default;
    ~CXEvent() { Close(); }
    CXEvent(const CXEvent&) = delete;
    CXEvent& operator=(const CXEvent&) = delete;

    bool Create();
    bool Set();
    bool Reset();
    // A wait of 0 ms reports signalled.
    bool IsSet() const;
    // Waits until the deadline (100-ns system time, CXFileTimeNow) on the
    // kernel clock; one poll when it is not in the future. True when
    // signalled.
    bool WaitUntil(int64_t deadline);
    void Close();

    Zel::WaitHandle* Handle() const { return m_handle; }

private:
    Zel::WaitHandle* m_handle = nullptr;
};
