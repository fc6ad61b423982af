#pragma once

#include "events/ZelEvents.h"
#include "fsm/FSM.h"
#include "sync/ZelCriticalSection.h"
#include "sync/ZelWEvent.h"
#include "threads/RenderThread.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace E2 {

class RenderContext;
class RenderServerManager;
class RenderWorkStage;
class RenderWorkStageManager;

// The message of "renderThreadTerminated_RenderManagerIntEvt": the thread that ended.
class RenderThreadTerminatedEvent : public Zel::EventMsgBase
{
public:
    explicit RenderThreadTerminatedEvent(RenderThread* thread);
    Zel::EventMsgBase* Clone() const override { return new RenderThreadTerminatedEvent(m_thread); }
    RenderThread* GetThread() const { return m_thread; }

private:
    RenderThread* m_thread;
};

// Owns the render threads and switches them between idle, single-thread and
// multi-thread mode through a ten-state machine. Threads are parked at their
// gates and released at mode switches; a switch completes when the last
// thread that was inside its stage loop reports itself synchronised.
//
// Lock order: the manager lock (every machine input is fed under it, from
// any thread) before the work stage manager's lock. The waits of
// IdleForShutdown and Terminate run without it.
class RenderThreadManager
{
public:
    enum ThreadType : int32_t
    {
        kQueueUpdate = RenderThread::kQueueUpdate,
        kCull = RenderThread::kCull,
        kDraw = RenderThread::kDraw,
        kSwap = RenderThread::kSwap,
        kAuxCull = RenderThread::kAuxCull,
        kAsyncLoad = RenderThread::kAsyncLoad,
        kTypeCount = 6
    };
    enum ThreadMode : int32_t
    {
        GTM_Unconfigured = 0,
        GTM_IdleThreadMode,
        GTM_SingleThreadMode,
        GTM_MultiThreadMode
    };
    enum Input : int32_t
    {
        MI_Initialize = 0,
        MI_Terminate,
        MI_SwitchToIdle,
        MI_SwitchToSingle,
        MI_SwitchToMulti,
        MI_ThreadSynchronized,
        MI_AllThreadsSynchronized,
        MI_ThreadTerminated,
        MI_TerminateComplete,
        MI_CheckThreadState,
        MI_UnconditionalAbort,
        InputCount
    };
    enum StateId : int32_t
    {
        TM_Undefined = 0,
        TM_Initializing,
        TM_Idle,
        TM_SynchronizingForIdle,
        TM_SingleThread,
        TM_SynchronizingForMulti,
        TM_MultiThread,
        TM_SynchronizingForSingle,
        TM_Terminating,
        TM_Error,
        StateCount
    };
    static constexpr int32_t kMaskSwitching = 0;
    static constexpr int32_t kMaskIdle = 1;
    static constexpr int32_t kMaskSingle = 2;
    static constexpr int32_t kMaskMulti = 4;
    static constexpr int32_t kMaskAll = -1;
    static constexpr int32_t kDrawParked = 0x8000;
    static constexpr int32_t kTerminateWaitMs = 4000;
    // Bounds the shutdown idle, which would otherwise wait for ever on a
    // thread that never synchronises.
    static constexpr int32_t kIdleForShutdownWaitMs = 4000;

    explicit RenderThreadManager(RenderServerManager* server);
    ~RenderThreadManager();
    RenderThreadManager(const RenderThreadManager&) = delete;
    RenderThreadManager& operator=(const RenderThreadManager&) = delete;

    static RenderThreadManager* GetPublished();
    // The configured mode (2 single unless "ThreadMode" says "multi").
    static int32_t GetConfiguredThreadMode();
    static void SetConfiguredThreadMode(int32_t mode);
    // Reads the engine setting's value: "single" makes it 2, else "multi" 3.
    static void ReadThreadModeSetting(const char* value);

    bool Initialize(RenderContext* shared);
    bool SetThreadMode(int32_t mode);
    // True when idle was reached within the bound.
    bool IdleForShutdown();
    bool Terminate();
    void Abort();
    void CheckThreadState();
    void OnRenderThreadTerminated(void* context, Zel::EventMsgBase* message, int32_t flags);

    // Calls of the render threads.
    void MarkThreadBusy(RenderThread* thread);
    void OnThreadSynchronized(RenderThread* thread);
    bool IsModeActive(int32_t activityMask) const { return (activityMask & m_modeMask.load()) != 0; }
    int32_t GetStartFrame() const { return m_startFrame.load(); }
    bool IsRunning() const { return m_running.load(); }
    // A thread that could not be joined leaves the lists.
    void Detach(RenderThread* thread);

    // For the work stage manager.
    void SetStageManager(RenderWorkStageManager* stages) { m_stages.store(stages); }
    int32_t GetThreadCount(int32_t type) const;
    int32_t GetPlannedThreadCount(int32_t type) const;
    bool AssignStage(int32_t type, int32_t index, RenderWorkStage* stage);
    // Takes a stage about to be deleted away from every thread that has it.
    void ForgetStage(const RenderWorkStage* stage);

    int32_t GetState() const;
    int32_t GetModeMask() const { return m_modeMask.load(); }
    int32_t GetRequestedMode() const { return m_requestedMode.load(); }
    uint32_t GetBusySet() const;
    // Every thread, in running-index order (for checks and the monitor).
    std::vector<RenderThread*> Threads() const;
    RenderServerManager* GetServer() const { return m_server; }

    static const char* TypeName(int32_t type);

private:
    struct Element
    {
        RenderThread* thread;
        uint8_t terminated;
    };
    using Machine = FSM<RenderThreadManager, StateCount, InputCount>;
    struct InitArgument
    {
        int32_t zero;
        RenderContext* shared;
    };

    static void Build(Machine& m);
    static bool CreateThreads(void* owner, void* argument);
    static bool EnterIdle(void* owner, void* argument);
    static bool EnterSingle(void* owner, void* argument);
    static bool EnterMulti(void* owner, void* argument);
    static bool BeginSync(void* owner, void* argument);
    static bool ThreadSynced(void* owner, void* argument);
    static bool StartTerminate(void* owner, void* argument);
    static bool ThreadGone(void* owner, void* argument);
    static bool FinishTerminate(void* owner, void* argument);
    static bool AbortAll(void* owner, void* argument);
    static bool CheckIdle(void* owner, void* argument);
    static bool CheckRunning(void* owner, void* argument);
    static bool CheckSyncing(void* owner, void* argument);
    static bool CheckTerminating(void* owner, void* argument);

    bool Enter(int32_t mask, int32_t drawActivity, int32_t stageMode);
    bool Feed(int32_t input, void* argument);
    void Report(const char* summary, const char* details = nullptr);

    RenderServerManager* m_server;
    Machine m_machine;
    std::atomic<int32_t> m_requestedMode{0};
    mutable Zel::CriticalSection m_lock{"RenderThreadManager"};
    Zel::WEvent m_modeReached{true, true};
    Zel::WEvent m_terminateComplete{false, false};
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_shutdownIdle{false};
    bool m_listening = true;
    std::vector<Element> m_lists[kTypeCount];
    std::atomic<int32_t> m_modeMask{0};
    uint32_t m_busy = 0;
    std::atomic<int32_t> m_startFrame{0};
    std::atomic<RenderWorkStageManager*> m_stages{nullptr};
    Zel::EventCallBackBase* m_listener = nullptr;
};

} // namespace E2
