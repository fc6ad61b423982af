#pragma once

#include "sync/ZelCriticalSection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace E2 {

class RenderDrawStage;

class RenderServerManager;
class RenderThreadManager;
class RenderWorkStage;
class RenderQueueStage;
class RenderQueueUpdateStage;
class RenderCombinedStage;
class RenderSwapStage;

// Builds every work stage, links them per mode and assigns them to the render
// threads when the thread manager enters a mode. Its frame table (last frame
// started and finished per stage kind 1..5) is the server's clock: the
// command-queue stage's last started frame is the current frame, the swap
// stage's last finished one the last completed frame.
//
// Lock: the manager's own, taken for setup, mode changes and stage deletion;
// it may be taken while the thread manager's lock is held, never the reverse
// (stages are handed to threads after it is let go, except from SetMode,
// which the thread manager calls under its own).
class RenderWorkStageManager
{
public:
    enum Mode : int32_t
    {
        kModeSingle = 0,
        kModeMulti = 1,
        kModeIdle = 2,
        kModeShutdown = 3
    };
    using QueueCallback = std::function<void(bool, uint32_t, int32_t)>;
    using FrameCallback = std::function<void(int32_t, uint32_t, int32_t)>;

    RenderWorkStageManager(RenderServerManager* server, RenderThreadManager* threads);
    ~RenderWorkStageManager();
    RenderWorkStageManager(const RenderWorkStageManager&) = delete;
    RenderWorkStageManager& operator=(const RenderWorkStageManager&) = delete;

    static RenderWorkStageManager* GetPublished();

    bool SetupStages();
    // 1 idle, 2 single, 3 multi; with a shutdown requested, the shutdown stages.
    bool SetMode(int32_t threadMode);
    void RequestShutdown() { m_shutdownRequested.store(true); }
    bool IsShutdownRequested() const { return m_shutdownRequested.load(); }
    bool ShutdownStagesBuilt() const { return m_shutdownStagesBuilt.load(); }
    void DrainThenStopShutdownStages();
    void StopShutdownStages();
    // The flags of the calling thread's server's stages (the process's on a
    // thread of no server).
    static bool DrainRequested();
    static bool StopRequested();
    void DestroyStages();

    int32_t GetQueueFrame() const;
    void SetFrameCallbacks(const FrameCallback& callback);
    void SetQueueCallback(const QueueCallback& callback);
    void NoteFrame(int32_t kind, int32_t frame, bool started);
    int32_t GetLastStarted(int32_t kind) const;
    int32_t GetLastFinished(int32_t kind) const;
    int32_t GetCurrentFrame() const { return GetLastStarted(1); }
    int32_t GetLastCompletedFrame() const { return GetLastFinished(5); }
    int32_t GetMode() const { return m_mode.load(); }

    RenderServerManager* GetServer() const { return m_server; }
    RenderThreadManager* GetThreads() const { return m_threads; }
    RenderWorkStage* GetDrawStage() const { return m_draw; }
    // The draw stage itself, also when it runs inside the combined draw and
    // swap stage; null before the stages are built.
    RenderDrawStage* FindDrawStage() const;
    RenderWorkStage* GetCullStage() const { return m_cull; }
    RenderWorkStage* GetSingleThreadStage() const;
    RenderQueueStage* GetQueueStage() const;
    size_t GetAdditionalStageCount() const;

private:
    struct Assignment
    {
        int32_t type;
        int32_t index;
        RenderWorkStage* stage;
    };
    bool BuildStages(std::vector<Assignment>& assignments);
    bool Fail(const char* text);
    bool Assign(int32_t type, int32_t index, RenderWorkStage* stage);
    void BuildShutdownStages();

    RenderServerManager* m_server;
    RenderThreadManager* m_threads;
    RenderQueueUpdateStage* m_queueUpdate = nullptr;
    RenderWorkStage* m_cull = nullptr;
    RenderWorkStage* m_draw = nullptr;
    RenderWorkStage* m_swap = nullptr;
    RenderCombinedStage* m_single = nullptr;
    // What SetupStages made beyond the four: the back end's own draw and swap
    // stages when they are wrapped, and the proxy.
    std::vector<RenderWorkStage*> m_wrapped;
    std::atomic<int32_t> m_mode{-1};
    std::atomic<bool> m_shutdownRequested{false};
    std::atomic<bool> m_shutdownStagesBuilt{false};
    std::atomic<bool> m_drainThenStop{false};
    std::atomic<bool> m_stop{false};
    std::vector<RenderWorkStage*> m_additional;
    std::atomic<int32_t> m_started[5];
    std::atomic<int32_t> m_finished[5];
    mutable Zel::CriticalSection m_lock{"RenderWorkStageManager"};
};

} // namespace E2
