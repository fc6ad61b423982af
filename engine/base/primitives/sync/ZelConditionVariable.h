#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Zel {

// A condition variable with its own re-entrant mutex. Waiters are listed in
// arrival order; NotifyOne wakes the oldest. Wait and WaitUntil are called
// with the mutex held once and return with it held.
class ConditionVariable
{
public:
    ConditionVariable();
    ~ConditionVariable();

    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

    // Holds the condition's lock for a scope.
    class Hold
    {
    public:
        explicit Hold(ConditionVariable& condition) : m_condition(condition) { m_condition.Lock(); }
        ~Hold() { m_condition.Unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ConditionVariable& m_condition;
    };

    void NotifyOne();
    void NotifyAll();
    void Wait();
    // Deadline as system time in 100-ns units since 1601-01-01 UTC. True when
    // notified, false when the deadline passed first.
    bool WaitUntil(uint64_t deadline);

    // Now in the units WaitUntil takes.
    static uint64_t SystemTimeNow();
    int32_t GetWaiterCount();

private:
    struct Waiter
    {
        Waiter* previous = nullptr;
        Waiter* next = nullptr;
        bool listed = false;
        bool notified = false;
    };
    void AppendLocked(Waiter& w);
    void UnlinkLocked(Waiter& w);
    void NotifyLocked(Waiter& w);

    std::recursive_mutex m_mutex;
    std::condition_variable_any m_wake;
    Waiter* m_first = nullptr;
    Waiter* m_last = nullptr;
};

} // namespace Zel
