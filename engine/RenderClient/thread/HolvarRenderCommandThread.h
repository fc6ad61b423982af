#pragma once

#include "fence/RenderFence.h"
#include "tasks/ThreadCommandQueue.h"
#include "threads/CXThread.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The base of every thread that owns a piece of the world or the scene and
// writes to the render server once a frame. It is a command queue (other
// threads post commands, never touch its objects) and a named thread whose
// body turns once per command budget: the updates first, then posted
// commands until the budget is spent.
//
// Fenced (the default), a turn updates only when the render server has
// acknowledged the world frame the thread is on and the next of its ten
// fences is free; the in-fence update runs between that fence's insertion
// and release, so at most ten fenced updates are outstanding in the server.
// The step is the world frame's measured duration, shared between fenced
// threads. Unfenced, both updates run every turn with the thread's own
// measured step, zero included. A step over 2 s becomes 0.5 s.
//
// Ending a thread: StopFrameLoop, then Close, then StopAndWait (or the
// destructor). Subclasses stop their threads in their own destructors: the
// updates are virtual and must not run while the subclass is torn down.
//
// Lock order: the loop mutex, then (inside the updates) whatever the
// subclass takes; the fences' and the queue's locks are taken on their own.
// The signal lock is a leaf.
class HolvarRenderCommandThread : public ThreadCommandQueue, public CXThread
{
public:
    static constexpr int kFenceCount = 10;
    static constexpr float kLongStep = 2.0f;
    static constexpr float kLongStepReplacement = 0.5f;

    explicit HolvarRenderCommandThread(const CXString& name);
    // Closes the queue and waits for the body to return; queued commands are
    // dropped unrun.
    ~HolvarRenderCommandThread() override;

    // Before Start: the mode and the command budget (at least 1 ms).
    void SetRunMode(bool fenced, uint32_t budgetMs);
    // Before Start: a step of 0 to 2 s replaces the measured one; a negative
    // one goes back to measuring; one above 2 s is ignored.
    void SetFixedStep(float step);

    // Waits until the thread has decided whether to run, ends the frame loop
    // between two update phases and waits until it has ended. Posted commands
    // still run until the queue is closed. Returns at once on a thread that
    // was never started.
    virtual void StopFrameLoop();
    using CXThread::IsRunning;
    // True between the started and the finished signal; with wait, first
    // waits for the started signal.
    bool IsRunning(bool wait);
    bool IsCurrentThread() const { return CXThreadCurrent() == this; }

    bool IsFenced() const { return m_fenced.load(); }
    uint32_t GetCommandBudget() const { return m_budgetMs.load(); }
    float GetFixedStep() const { return m_fixedStep.load(); }
    float GetTimeScale() const { return m_timeScale; }
    // The ring index the next fenced update takes (for tests and diagnostics).
    int32_t GetFenceIndex() const { return m_ringIndex.load(); }
    const E2::RenderIface::RenderFence* GetFence(int32_t index) const { return m_fences[size_t(index)]; }

protected:
    void Run() override;
    // On the thread once it has started; false ends it at once, running nothing.
    virtual bool ShouldRun() { return true; }
    // On the thread after the drain, last.
    virtual void OnThreadExit() {}
    virtual void UpdateInFence(float step, uint32_t renderFrame)
    {
        (void)step;
        (void)renderFrame;
    }
    virtual void UpdateOutsideFence(float step, uint32_t renderFrame)
    {
        (void)step;
        (void)renderFrame;
    }

private:
    struct Signals
    {
        std::mutex lock;
        std::condition_variable changed;
        bool started = false;
        bool finished = false;
    };
    void Signal(bool Signals::*which);
    // Waits while the thread runs, in slices, for the signal.
    void WaitFor(bool Signals::*which);
    bool IsSet(bool Signals::*which);
    void Drain();

    std::mutex m_loopMutex;
    Signals m_signals;
    bool m_stop = false; // under m_loopMutex
    std::atomic<bool> m_fenced{true};
    std::atomic<uint32_t> m_budgetMs{1};
    const float m_timeScale = 1.0f;
    std::atomic<float> m_fixedStep{-1.0f};
    uint32_t m_renderFrame = 0; // the thread's own
    std::atomic<int32_t> m_ringIndex{0};
    std::array<E2::RenderIface::RenderFence*, kFenceCount> m_fences{};
};
