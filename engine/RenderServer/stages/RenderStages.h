#pragma once

#include "stages/RenderDrawStage.h"
#include "stages/RenderWorkStage.h"
#include "server/ServerInterfaceMain.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The concrete stages of a frame, as small as the thread and stage machinery
// needs: queue and update, cull, draw, swap, the combined stages, auxiliary
// cull, asynchronous load and shutdown. The scene renderer's culling and
// drawing fill their DoFrame later; the hand-offs between them are final.
namespace Zel {
class WEventSharedSemaCombo;
}

namespace E2 {

class AsyncLoadQueue;
class RenderCamera;
class RenderScene;
class RenderServerManager;
class RenderView;

// Drains the client request ring once a frame.
class RenderQueueStage : public RenderWorkStage
{
public:
    static constexpr int32_t kDefaultPeriodMs = 12;
    explicit RenderQueueStage(ServerInterfaceMain* iface);
    bool Init() override { return true; }
    bool IsOwnedByManager() override { return true; }
    void SetActive(bool active) override;
    bool WaitForWork(int32_t& frame) override;
    bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame) override;
    void SetRate(int32_t framesPerSecond, int32_t depth);
    void SetFrameCallback(const std::function<void(bool, uint32_t, int32_t)>& callback);
    int32_t GetPeriodMs() const { return m_periodMs; }
    int32_t GetLastFrameTag() const { return m_lastTag; }

private:
    ServerInterfaceMain* m_iface;
    int32_t m_periodMs = kDefaultPeriodMs;
    int32_t m_depth = 5;
    int32_t m_lastTag = -1;
    std::mutex m_callbackLock;
    std::function<void(bool, uint32_t, int32_t)> m_callback;
};

// Makes the frame's cull payload, with the frame tag of the queue pass.
class RenderUpdateStage : public RenderWorkStage
{
public:
    RenderUpdateStage() : RenderWorkStage(kUpdate) {}
    bool Init() override { return true; }
    bool IsOwnedByManager() override { return true; }
    bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame) override;
    void SetFrameTag(int32_t tag) { m_tag = tag; }
    CullPayload* TakeOutput();

private:
    int32_t m_tag = -1;
    CullPayload* m_out = nullptr;
};

// A stage that runs others as its parts, in order, in one frame. A pacing
// combined stage starts its frames itself (its first part is the queue);
// otherwise it waits for its input and hands it to its first part.
class RenderCombinedStage : public RenderWorkStage
{
public:
    RenderCombinedStage(bool pacing, const char* name);
    ~RenderCombinedStage() override;
    bool Init() override { return true; }
    bool IsOwnedByManager() override { return true; }
    void AddStage(RenderWorkStage* stage) { m_parts.push_back(stage); }
    void SetActive(bool active) override;
    bool WaitForWork(int32_t& frame) override;
    bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame) override;
    const std::string& GetName() const { return m_name; }
    const std::vector<RenderWorkStage*>& Parts() const { return m_parts; }
    // Parts this stage deletes with itself.
    void OwnParts() { m_ownsParts = true; }

private:
    bool m_pacing;
    bool m_ownsParts = false;
    std::string m_name;
    std::vector<RenderWorkStage*> m_parts;
};

// The queue stage and the update stage run one after the other each frame.
class RenderQueueUpdateStage : public RenderCombinedStage
{
public:
    explicit RenderQueueUpdateStage(ServerInterfaceMain* iface);
    bool Init() override;
    bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame) override;
    RenderQueueStage* GetQueueStage() const { return m_queue; }

private:
    ServerInterfaceMain* m_iface;
    RenderQueueStage* m_queue = nullptr;
    RenderUpdateStage* m_update = nullptr;
};

// Turns the cull payload into the frame's draw payload: each view's scene is
// culled into a draw state, the draw stage gets the payload as soon as the
// first view is culled, and the frame is posted as done at the end.
// The feedback culls of a frame. The cull stage queues them for the
// auxiliary cull thread and, before its frame is done, runs those the
// thread has not started and waits for those it has: no feedback cull
// outlives the frame whose scene it reads, since the next frame's commands
// wait for the cull to be done.
//
// Locks: the queue's lock is a leaf lock, never held while a job runs.
class FeedbackJobQueue
{
public:
    void Push(std::function<void()> job);
    // The auxiliary thread: runs one job, waiting up to waitMs for one;
    // false when none came.
    bool RunOne(int32_t waitMs);
    // The cull thread: runs every job not started, then waits for the rest.
    void Finish();
    size_t GetWaitingCount() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_waiting;
    int32_t m_running = 0;
};

class RenderCullStage : public RenderWorkStage
{
public:
    explicit RenderCullStage(RenderServerManager* server) : RenderWorkStage(kCull), m_server(server) {}
    bool Init() override { return true; }
    bool IsOwnedByManager() override { return true; }
    void SetActive(bool active) override;
    bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame) override;
    // Waits until the cull of frame is done; false once the stage is disabled.
    bool WaitForCullDone(int32_t frame);
    int32_t GetLastCulledFrame() const;
    FeedbackJobQueue& GetFeedbackJobs() { return m_feedbackJobs; }

private:
    void PostCullDone(int32_t frame);
    // Queues the feedback cull of a view whose feedback switch is on.
    void QueueFeedbackCull(RenderView* view, RenderScene* scene, RenderCamera& camera, int32_t frame);

    RenderServerManager* m_server;
    FeedbackJobQueue m_feedbackJobs;
    mutable std::mutex m_doneLock;
    std::condition_variable m_doneEvent;
    int32_t m_doneFrame = 0;
    bool m_doneActive = true;
};

// Frames per quarter second over the last 16 windows.
struct FrameMeter
{
    static constexpr int32_t kWindows = 16;
    static constexpr uint64_t kWindowMicroseconds = 249999;
    void Tick(uint64_t nowMicroseconds);
    bool skip = false;
    uint64_t frames = 0;
    uint64_t totalMicroseconds = 0;
    uint64_t last = 0;
    int32_t windowCount = 0;
    int32_t windowIndex = 0;
    struct Window
    {
        uint64_t frames = 0;
        uint64_t microseconds = 0;
    } windows[kWindows];
};

// Presents the frame's items; back ends override Swap, WaitForDraw and EndSwapFrame.
class RenderSwapStage : public RenderWorkStage
{
public:
    using DoneCallback = std::function<void(int32_t, uint32_t, int32_t)>;
    RenderSwapStage() : RenderWorkStage(kSwap) {}
    bool Init() override { return true; }
    bool IsOwnedByManager() override { return true; }
    void OnThreadEnter(RenderThread* thread, bool ownThread, int32_t startFrame) override;
    bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame) override;
    virtual FrameMeter& GetFrameMeter() { return m_meter; }
    virtual void Swap(void* context, DrawStateCache* item, int32_t frame);
    virtual void WaitForDraw(DrawStateCache* item);
    virtual void EndSwapFrame(int32_t frame);
    void SetDoneCallback(const DoneCallback& callback);

private:
    std::mutex m_lock;
    FrameMeter m_meter;
    DoneCallback m_done;
};

// The swap stage as seen when the draw thread swaps (no swap thread).
class ProxySwapStage : public RenderSwapStage
{
public:
    explicit ProxySwapStage(RenderSwapStage* inner) : m_inner(inner) {}
    FrameMeter& GetFrameMeter() override { return m_inner->GetFrameMeter(); }
    // The wrapped stage swaps inside the draw thread's combined stage; the
    // proxy itself never has work.
    bool WaitForWork(int32_t& frame) override
    {
        ReleaseInput();
        frame = GetExpectedFrame();
        return false;
    }
    bool DoFrame(RenderThread*, bool, int32_t) override { return true; }
    RenderSwapStage* GetInner() const { return m_inner; }

private:
    RenderSwapStage* m_inner;
};

class AuxCullStage : public RenderWorkStage
{
public:
    explicit AuxCullStage(RenderWorkStage* feed) : RenderWorkStage(kAuxCull), m_feed(feed) {}
    // The cull stage whose feedback culls this stage takes over.
    RenderWorkStage* GetFeed() const { return m_feed; }
    static constexpr int32_t kWaitMs = 13;
    bool Init() override { return true; }
    bool IsOwnedByManager() override { return true; }
    bool WaitForWork(int32_t& frame) override;
    // Runs the feed's next feedback cull, when one comes in time.
    bool DoFrame(RenderThread*, bool, int32_t) override;

private:
    RenderWorkStage* m_feed;
};

// Runs background loads as they are queued; between them it lets the delete
// queue work on the thread's own lane.
class AsyncLoadStage : public RenderWorkStage
{
public:
    static constexpr int32_t kWaitMs = 13;
    static constexpr uint32_t kDeleteBudgetMs = 10;
    AsyncLoadStage() : RenderWorkStage(kAsyncLoad) {}
    ~AsyncLoadStage() override;
    bool Init() override { return true; }
    bool IsOwnedByManager() override { return true; }
    bool WaitForWork(int32_t& frame) override;
    bool DoFrame(RenderThread*, bool, int32_t) override;

private:
    Zel::WEventSharedSemaCombo* m_wait = nullptr;
    AsyncLoadQueue* m_queue = nullptr;
};

// Keeps draining the command ring (on the queue-update thread) and the delete
// queue while the server shuts down, until told to stop.
class ShutdownWorkStage : public RenderWorkStage
{
public:
    static constexpr uint32_t kDeleteBudgetMs = 10000;
    explicit ShutdownWorkStage(RenderQueueStage* drain) : RenderWorkStage(kShutdown), m_drain(drain) {}
    bool Init() override { return true; }
    bool IsOwnedByManager() override { return true; }
    bool WaitForWork(int32_t& frame) override;
    bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame) override;

private:
    RenderQueueStage* m_drain;
};

} // namespace E2
