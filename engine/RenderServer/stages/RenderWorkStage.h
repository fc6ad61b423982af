#pragma once

#include "stages/WorkStagePayload.h"
#include "sync/ZelWEvent.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace E2 {

class RenderThread;

// One step of a frame, run by the one render thread it is assigned to. A
// stage takes its input for frame N from a one-slot mailbox that the
// previous stage posts into; going inactive wakes every waiter of the
// mailbox, which is how the thread manager parks a thread.
class RenderWorkStage
{
public:
    enum Kind : uint8_t
    {
        kCommandQueue = 1,
        kUpdate = 2,
        kCull = 3,
        kDraw = 4,
        kSwap = 5,
        kAuxCull = 6,
        kAsyncLoad = 7,
        kShutdown = 8,
        kCombined = 9
    };
    static constexpr int32_t kModes = 4; // single, multi, idle, shutdown
    static constexpr int32_t kMailboxWaitMs = 500;

    // Waits in PostWait: told before and after each wait, asked whether to go on.
    struct PostWaiter
    {
        virtual ~PostWaiter() = default;
        virtual bool KeepWaiting() { return true; }
        virtual void BeginWait() {}
        virtual void EndWait() {}
    };

    explicit RenderWorkStage(uint8_t kind);
    virtual ~RenderWorkStage();
    RenderWorkStage(const RenderWorkStage&) = delete;
    RenderWorkStage& operator=(const RenderWorkStage&) = delete;

    virtual bool Init() { return false; }
    virtual bool IsOwnedByManager() { return false; }
    virtual void SetPreviousAt(RenderWorkStage* stage, int32_t mode);
    virtual void SetPrevious(RenderWorkStage* stage);
    virtual void SetNextAt(RenderWorkStage* stage, int32_t mode);
    virtual void SetNext(RenderWorkStage* stage);
    virtual void SetActive(bool active);
    // Releases the current input, then takes the mailbox's payload for a frame
    // not below the expected one; false once the stage is inactive.
    virtual bool WaitForWork(int32_t& frame);
    virtual void Post(int32_t frame, WorkStagePayload* payload);
    virtual void PostWait(int32_t frame, WorkStagePayload* payload, PostWaiter* waiter);
    virtual void OnThreadEnter(RenderThread* thread, bool ownThread, int32_t startFrame);
    virtual void OnThreadExit(RenderThread* thread, bool ownThread);
    virtual bool RunFrame(RenderThread* thread, bool ownThread, int32_t frame);
    virtual void NoteFrameStart(int32_t frame);
    virtual bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame);
    virtual void NoteFrameEnd(int32_t frame);
    virtual bool PostFrame(RenderThread* thread, int32_t frame);
    virtual void PostToNext(int32_t frame, WorkStagePayload* payload);
    virtual void PostWaitToNext(int32_t frame, WorkStagePayload* payload, PostWaiter* waiter);

    uint8_t GetKind() const { return m_kind; }
    bool IsActive() const { return m_active.load(); }
    int32_t GetExpectedFrame() const { return m_expectedFrame.load(); }
    uint32_t GetThreadId() const { return m_threadId.load(); }
    RenderWorkStage* GetNext(int32_t mode) const { return m_links[kModes + mode]; }
    RenderWorkStage* GetPrevious(int32_t mode) const { return m_links[mode]; }
    // The payload taken by the last WaitForWork (the stage holds a reference).
    WorkStagePayload* GetCurrentInput() const { return m_input; }
    // Hands the current input to the caller (who takes its reference).
    WorkStagePayload* TakeCurrentInput();
    Zel::WEvent& GetIdleEvent() { return m_idleEvent; }
    bool MailboxHolds() const;

    // The published stage manager's mode (0 without one).
    static int32_t ManagerModeForTests() { return ManagerMode(); }

protected:
    static int32_t ManagerMode();
    const std::atomic<bool>& ActiveFlag() const { return m_active; }
    void ReleaseInput();
    std::atomic<int32_t> m_expectedFrame{1};

private:
    void Put(int32_t frame, WorkStagePayload* payload);

    uint8_t m_kind;
    Zel::WEvent m_idleEvent{true, false};
    std::atomic<bool> m_active{true};
    std::atomic<uint32_t> m_threadId{0};
    WorkStagePayload* m_input = nullptr;
    RenderWorkStage* m_links[2 * kModes] = {};

    // The mailbox.
    mutable std::mutex m_mailLock;
    std::condition_variable m_dataReady;
    std::condition_variable m_slotFree;
    WorkStagePayload* m_held = nullptr;
    int32_t m_heldFrame = 0;
    bool m_mailActive = true;
    bool m_producerWaiting = false;
};

} // namespace E2
