#pragma once

#include <atomic>
#include <cstdint>

#include "memory/CXLinkedList.h"
#include "memory/CXNonCopyable.h"
#include "text/CXString.h"

// The kernel's thread: a named system thread whose body is Run, with a
// running flag the owner watches and a stop flag the body polls. Stopping is
// cooperative: StopAndWait sets the stop flag and waits, in steps of at most
// 30 ms, until the body has returned.
class CXThread : private CXNonCopyable
{
public:
    explicit CXThread(const CXString& name);
    explicit CXThread(const char* name) : CXThread(CXString(name)) {}

    // The body; the base returns at once.
    virtual void Run();
    // Stops and waits, then leaves the thread list.
    virtual ~CXThread();
    // Starts the thread unless it is running. When the system refuses the
    // thread, the failure is logged and the object is not running.
    virtual void Start();
    // Starts like Start but returns without waiting for the new thread to
    // run, so that a starter of many threads (a server's accept loop) never
    // waits on the scheduler for each; GetThreadId is 0 until the thread runs.
    void StartWithoutWaiting();
    // When running: requests the stop and waits until the body has returned.
    virtual void StopAndWait();
    // Waits while running without requesting a stop.
    void WaitUntilEnded();

    bool IsRunning() const { return m_running.load(); }
    bool IsStopRequested() const { return m_stopRequested.load(); }
    const CXString& GetName() const { return m_name; }
    // The system's id of the thread, 0 until started.
    uint32_t GetThreadId() const { return static_cast<uint32_t>(m_threadId.load()); }
    int32_t GetIdleMode() const { return m_idleMode; }
    void SetIdleMode(int32_t mode) { m_idleMode = mode; }

protected:
    // For subclasses that end their bodies themselves on a stop request.
    void RequestStop() { m_stopRequested.store(true); }

private:
    friend const char* CXThreadNameForId(uint32_t threadId);
    static void* StartRoutine(void* start);
    void StartThread(bool waitForId);
    void WaitWhileRunning();

    std::atomic<uint8_t> m_running{0};
    std::atomic<uint8_t> m_stopRequested{0};
    CXString m_name;
    CXLinkedListNode<CXThread> m_link{this};
    int32_t m_idleMode = 1;
    std::atomic<uint64_t> m_threadId{0};
};

// Told of every CXThread's start (phase 1) and end (phase 0), on that thread.
using CXThreadHook = void (*)(int32_t phase, const char* name);
void CXSetThreadHook(CXThreadHook hook);

// Records the calling thread as the main thread once (later calls do nothing).
void CXThreadInitMain();
void CXThreadFreeSlot();
// True on the main thread; the first thread to ask becomes it when none was recorded.
bool CXIsMainThread();
uint32_t CXGetCurrentThreadId();
// The name of the running CXThread with that id ("" when it has none), or
// "<UNKNOWN>". Valid while that thread object lives.
const char* CXThreadNameForId(uint32_t threadId);
// The CXThread running the calling thread's body, or null.
CXThread* CXThreadCurrent();
