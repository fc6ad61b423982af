#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "text/ZelPString.h"
#include "sync/ZelWEvent.h"

namespace Zel {

// The engine's thread: runs an entry function with one argument on its own
// named thread. A start gate lets a created thread begin, a stop request is
// polled by the work, and a finished event is what others wait on.
class Thread
{
public:
    using Entry = int32_t (*)(void* argument);
    // The exit code while the entry has not returned.
    static constexpr int32_t kNotFinished = static_cast<int32_t>(0xFEFFFEFF);

    // Returns once the new thread has its index, identifier and name. Without
    // startNow the entry runs only after Start (or Stop). When the system
    // refuses the thread, it is logged, nothing runs, and the object counts as
    // finished with exit code -1.
    Thread(const PString& name, Entry entry, void* argument, bool startNow);
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Start();
    // Waits on the finished event; -1 without limit.
    bool WaitForExit(int32_t timeoutMs);
    // Requests the stop, opens the gate and waits for the entry to return:
    // its result, or kNotFinished when the time-out passed first (the thread
    // is then detached and keeps running).
    int32_t Stop(int32_t timeoutMs);
    // Consumes the request: a second poll after one Stop is false.
    bool IsStopRequested();
    // -2 .. 2 from lowest to highest, 0 normal; false when the system refuses.
    bool SetPriority(int32_t priority);

    // The calling thread's Thread, or null on threads not started as one.
    static Thread* GetCurrent();

    const PString& GetName() const { return m_name; }
    uint32_t GetThreadIndex() const { return m_threadIndex.load(); }
    uint32_t GetOSThreadId() const { return m_osThreadId.load(); }
    uint32_t GetSequenceNumber() const { return m_sequence; }
    int32_t GetExitCode() const { return m_exitCode.load(); }
    bool IsCreated() const { return m_created; }
    bool IsRunning() const { return m_running.load(); }

private:
    void Body();
    static int64_t RunEntry(void* self);

    WEvent m_stopRequest{false, false};
    bool m_created = false;
    std::atomic<bool> m_running{true};
    Entry m_entry;
    void* m_argument;
    std::atomic<uint32_t> m_threadIndex{0};
    uint32_t m_sequence;
    PString m_name;
    std::thread m_system;
    WEvent m_startGate{false, false};
    WEvent m_finished{true, false};
    std::atomic<int32_t> m_exitCode{-1};
    std::atomic<uint32_t> m_osThreadId{0};
};

// The calling thread's index: 1, 2, 3 ... in order of first request, never reused.
uint32_t GetCurrentThreadIndex();
// Records the caller as the main thread and returns its index.
uint32_t SetMainThread();
uint32_t GetMainThreadIndex();
bool IsMainThread();

// Thread indices by role, filled by the render server as its threads start.
constexpr int32_t kThreadRoleCount = 11;
uint32_t GetThreadRole(int32_t role);
void SetThreadRole(int32_t role, uint32_t threadIndex);
// Start-up values: roles 0, 1 and 3 are the caller, the others 0.
void InitThreadRoles();

// Told of every engine thread's start (event 1) and end (event 0), on that thread.
using ThreadHook = void (*)(int32_t event, const char* name);
void SetThreadHook(ThreadHook hook);

// Names a thread for the debugger and the system tools. The system keeps at
// most 15 bytes (cut at a character boundary); the owner keeps the full name.
// osThreadId 0xFFFFFFFF (or the caller's id) names the calling thread.
void SetThreadDebugName(uint32_t osThreadId, const char* name);

// Makes the next count thread creations (engine and kernel threads) fail as if
// the system refused them, so that the failure paths can be exercised.
void SimulateThreadCreationFailures(int32_t count);
// Takes one simulated failure; true when the creation at hand is to fail.
bool TakeSimulatedThreadCreationFailure();

} // namespace Zel
