#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Zel {

// Wait results, numbered as the system waits they stand for.
constexpr uint32_t kWaitObject0 = 0x00000000;
constexpr uint32_t kWaitAbandoned0 = 0x00000080;
constexpr uint32_t kWaitTimeout = 0x00000102;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
// Most handles one multi-object wait takes.
constexpr uint32_t kMaximumWaitObjects = 64;
// Time-out of every wait: milliseconds, -1 (any negative) without limit, 0 polls.
constexpr int32_t kInfinite = -1;

// A waitable kernel object of the process: an event (auto- or manual-reset), a
// counting semaphore or a re-entrant mutex. Sync objects own one each; waits
// over one or several of them follow the rules of the system waits: a wait
// takes what it was satisfied by (an auto-reset event's signal, one semaphore
// unit, the mutex), and a wait for all takes every object at once or none.
class WaitHandle
{
public:
    enum class Kind : uint8_t
    {
        Event,
        Semaphore,
        Mutex
    };

    static WaitHandle* NewEvent(bool manualReset, bool initiallySet);
    // Null when the counts are invalid (negative, initial above maximum, maximum < 1).
    static WaitHandle* NewSemaphore(int32_t initialCount, int32_t maximumCount);
    static WaitHandle* NewMutex(bool initialOwner);
    ~WaitHandle();

    WaitHandle(const WaitHandle&) = delete;
    WaitHandle& operator=(const WaitHandle&) = delete;

    Kind GetKind() const { return m_kind; }

    // Events. False for other kinds.
    bool Set();
    bool Reset();
    // Semaphores: false (and no change) for other kinds, count < 1, or when the
    // count would pass the maximum. The count before the release goes to previous.
    bool ReleaseSemaphore(int32_t count, int32_t* previous = nullptr);
    // Mutexes: false for other kinds and when the caller does not own it.
    bool ReleaseMutex();

    // kWaitObject0, kWaitTimeout, or kWaitFailed for a null handle.
    static uint32_t Wait(WaitHandle* handle, int32_t timeoutMs);
    // kWaitObject0 + index of the object that satisfied a wait for any (the
    // lowest index when several can), kWaitObject0 for a wait for all,
    // kWaitTimeout, or kWaitFailed for a bad count, a null handle or a handle
    // named twice in a wait for all.
    static uint32_t WaitMultiple(WaitHandle* const* handles, uint32_t count, bool waitAll, int32_t timeoutMs);

private:
    struct Waiter;

    explicit WaitHandle(Kind kind) : m_kind(kind) {}
    bool CanTakeLocked(std::thread::id self) const;
    void TakeLocked(std::thread::id self);
    void WakeLocked(bool everyone);
    void AddWaiter(Waiter* waiter);
    void RemoveWaiter(Waiter* waiter);

    const Kind m_kind;
    bool m_manualReset = false;
    bool m_signalled = false;
    int32_t m_count = 0;
    int32_t m_maximum = 0;
    std::thread::id m_owner;
    uint32_t m_recursion = 0;

    std::mutex m_lock;
    // Single-object waiters sleep here; multi-object waiters register themselves.
    std::condition_variable m_changed;
    std::vector<Waiter*> m_waiters;
};

} // namespace Zel
