#pragma once

#include "time/CXClock.h"

#include <atomic>
#include <cstdint>

// A clock for tests: time stands still until the test advances it, and a
// sleep advances it by the time asked for and returns at once, so a rule that
// polls or retries runs through its whole schedule without waiting.
// It starts at the system's current readings so that epochs taken earlier
// stay meaningful. Install() makes it the kernel clock until it is destroyed
// or Uninstall() is called.
class CXTestClock final : public CXClockSource
{
public:
    CXTestClock();
    ~CXTestClock() override;

    void Install();
    void Uninstall();

    int64_t RealtimeNanos() override { return m_realtime.load(); }
    int64_t MonotonicNanos() override { return m_monotonic.load(); }
    void SleepNanos(int64_t nanos) override;

    // Moves both clocks forward.
    void AdvanceNanos(int64_t nanos);
    void AdvanceMillis(int64_t millis) { AdvanceNanos(millis * 1000000); }
    // Sets the real-time clock alone (a wall-clock jump).
    void SetRealtimeNanos(int64_t nanos) { m_realtime.store(nanos); }
    // Sets the monotonic clock alone (a reading a test needs exactly).
    void SetMonotonicNanos(int64_t nanos) { m_monotonic.store(nanos); }
    // Off: a sleep only yields and time moves by the test's steps alone, for
    // a test that waits on a polling wait (a worker job, say) and must not
    // see that wait's polls as time passing. On by default.
    void SetSleepsAdvance(bool on) { m_sleepsAdvance.store(on); }

    uint64_t SleepCount() const { return m_sleeps.load(); }
    int64_t SleptNanos() const { return m_slept.load(); }

private:
    std::atomic<int64_t> m_realtime;
    std::atomic<int64_t> m_monotonic;
    std::atomic<uint64_t> m_sleeps{0};
    std::atomic<int64_t> m_slept{0};
    std::atomic<bool> m_sleepsAdvance{true};
    CXClockSource* m_previous = nullptr;
    std::atomic<bool> m_installed{false};
};
