#pragma once
// A clock that moves only when told to; for tests.

#include <atomic>
#include <cstdint>

#include "Win32Clock.h"

namespace win32 {

class ManualClock : public Clock
{
public:
    explicit ManualClock(uint64_t startMs = 1000) : now_(startMs) {}
    uint64_t NowMs() const override { return now_.load(); }
    void Set(uint64_t ms);
    void Advance(uint64_t ms);

private:
    std::atomic<uint64_t> now_;
};

} // namespace win32
