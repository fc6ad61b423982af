#pragma once

#include "sync/ZelWEvent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Zel {
class Thread;
}

namespace E2 {

// The thread "RenderProfileThread" gives the engine profiler its frame
// rhythm: each time the queue stage ends a frame (Signal), and at the latest
// every 100 ms, it closes one profiler frame and opens the next. The server
// manager starts it right after the client interface and stops it at
// shutdown.
//
// The running flag is written by the server's thread and read by the profile
// thread after each wake; the event is set after the flag changes, so the
// thread sees a stop within one pass.
class RenderProfileThread
{
public:
    static constexpr int32_t kPassWaitMs = 100;
    static constexpr int32_t kJoinWaitMs = 2000;

    RenderProfileThread();
    ~RenderProfileThread();
    RenderProfileThread(const RenderProfileThread&) = delete;
    RenderProfileThread& operator=(const RenderProfileThread&) = delete;

    // Starts the thread at once; true even when the thread could not be made
    // (the profiler then simply gets no frames from it).
    bool Start();
    void Signal();
    void RequestStop();
    // False (and the thread kept) when it did not end in time.
    bool StopAndJoin(int32_t timeoutMs = kJoinWaitMs);
    // StopAndJoin; the event goes with the object.
    bool Destroy(int32_t timeoutMs = kJoinWaitMs);

    bool IsRunning() const { return m_running.load(); }
    bool HasThread() const { return m_thread != nullptr; }
    // Passes completed (one profiler frame each).
    uint64_t GetPasses() const { return m_passes.load(); }
    // Called at the end of every pass on the profile thread; set before
    // Start (tests hold the thread in it).
    void SetPassHook(std::function<void()> hook) { m_hook = std::move(hook); }

private:
    static int32_t Entry(void* self);
    void Run();

    std::unique_ptr<Zel::Thread> m_thread;
    std::atomic<bool> m_running{true};
    Zel::WEvent m_wake{false, false};
    std::atomic<uint64_t> m_passes{0};
    std::function<void()> m_hook;
};

} // namespace E2
