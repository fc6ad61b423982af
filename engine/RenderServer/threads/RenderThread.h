#pragma once

#include "sync/ZelWEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Zel {
class Thread;
}

namespace E2 {

class RenderContext;
class RenderThreadManager;
class RenderWorkStage;

// One render thread: it makes its own render context, then parks at its gate
// until the thread manager resumes it, runs its stage's loop while its
// activity mask matches the manager's mode, and parks again. Its end posts
// the thread-terminated event.
class RenderThread
{
public:
    enum Type : int32_t
    {
        kQueueUpdate = 0,
        kCull,
        kDraw,
        kSwap,
        kAuxCull,
        kAsyncLoad,
        kExtra
    };
    enum State : int32_t
    {
        Initialization = 0,
        Idle,
        EnteringMainLoop,
        MainLoopWaiting,
        MainLoopExecuting,
        ExitingMainLoop,
        Terminating,
        Terminated,
        Failed,
        Aborted
    };
    static constexpr int32_t kStartWaitMs = 10000;
    static constexpr int32_t kStopWaitMs = 2000;
    // The gate wait is re-armed this often, so a lost wake-up cannot park a
    // thread for good.
    static constexpr int32_t kGatePollMs = 1000;

    RenderThread(RenderThreadManager* manager, const char* name, int32_t type, int32_t runningIndex,
                 int32_t indexInType);
    virtual ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Starts the OS thread and waits up to 10 s for its context to be ready.
    virtual bool Start(int32_t contextKind, RenderContext* shared);
    // Joins for at most 2 s; false (and detached from the manager) on time-out.
    virtual bool Stop();
    virtual void Abort();
    // False while the thread is inside its stage loop.
    virtual bool SetStage(RenderWorkStage* stage);
    virtual bool StageLoop();

    void Pause();
    void Resume();
    // Opens the gate and wakes a stage waiting for input, without activating
    // it again: the thread sees the cleared running flag and ends.
    void WakeForExit();
    void CheckState(int32_t expectedPhase);

    int32_t GetState() const { return m_state.load(); }
    int32_t GetType() const { return m_type; }
    int32_t GetRunningIndex() const { return m_runningIndex; }
    int32_t GetIndexInType() const { return m_indexInType; }
    int32_t GetActivityMask() const { return m_activityMask.load(); }
    void SetActivityMask(int32_t mask) { m_activityMask.store(mask); }
    const std::string& GetName() const { return m_name; }
    const std::string& GetIndexedName() const { return m_indexedName; }
    RenderWorkStage* GetStage() const;
    RenderContext* GetRenderContext() const { return m_context; }
    RenderThreadManager* GetManager() const { return m_manager; }
    bool IsInLoop() const { return m_inLoop.load(); }
    uint32_t GetEngineThreadIndex() const { return m_engineThread.load(); }

private:
    static int32_t Entry(void* self);
    int32_t Body();
    void SetState(int32_t state) { m_state.store(state); }

    RenderThreadManager* m_manager;
    std::string m_name;
    std::string m_indexedName;
    int32_t m_type;
    int32_t m_runningIndex;
    int32_t m_indexInType;
    std::atomic<int32_t> m_state{Initialization};
    std::atomic<int32_t> m_activityMask{0};
    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_inLoop{false};
    std::atomic<uint32_t> m_engineThread{0};
    std::atomic<int64_t> m_frameStartMs{0};
    Zel::WEvent m_started{true, false};
    Zel::WEvent m_gate{true, false};
    mutable std::mutex m_stageLock;
    RenderWorkStage* m_stage = nullptr;
    int32_t m_contextKind = 0;
    RenderContext* m_shared = nullptr;
    RenderContext* m_context = nullptr;
    std::unique_ptr<Zel::Thread> m_thread;
};

// The message of "renderThreadTerminated_RenderManagerIntEvt".
class RenderThreadTerminatedEvent;

} // namespace E2
