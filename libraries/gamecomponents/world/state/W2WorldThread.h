#pragma once

#include "tasks/ThreadCommandQueue.h"
#include "threads/CXThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// A world's command thread: posted jobs run on it in posting order between
// frames, and each loop turn computes the frame step from the kernel clock
// and calls the two updates. Unfenced (headless worlds) it runs both updates
// every turn, also with a zero step, after waiting up to the command wait
// for jobs; fenced (a world with a view) only for a positive step.
//
// Stopping has two stages: RequestStop ends the frame loop and waits until it
// has (the thread then goes on running posted jobs); once the queue is
// closed and empty the thread runs OnThreadEnd and ends.
//
// Lock order: m_stateLock and the queue's own lock are never held together,
// and neither while a job or an update runs.
class W2WorldThread : public CXThread
{
public:
    using Job = std::function<void()>;

    static constexpr float kLongStep = 2.0f;
    static constexpr float kLongStepReplacement = 0.5f;

    explicit W2WorldThread(const CXString& name);
    ~W2WorldThread() override;

    // False, and the job dropped, once the queue is closed.
    bool Post(Job job);
    void CloseQueue();
    bool IsQueueClosed() { return m_queue.IsClosed(); }
    bool IsCurrentThread() const { return CXThreadCurrent() == this; }

    void SetRunMode(bool fenced, int32_t commandWaitMs);
    bool IsFenced() const { return m_fenced.load(); }
    int32_t CommandWaitMs() const { return m_commandWaitMs.load(); }
    // The thread's own step factor (1.0), apart from any world clock.
    void SetSpeedFactor(float factor) { m_speedFactor.store(factor); }
    // A fixed step in place of the elapsed time; 0 turns it off.
    void SetFixedStep(float step) { m_fixedStep.store(step); }

    // Ends the frame loop and waits until it has ended (after the thread has
    // started). Jobs still run until the queue is closed.
    virtual void RequestStop();
    // Requests the end, closes nothing, and waits until the body has returned.
    void StopAndWait() override;

    bool HasStarted() const { return m_started.load(); }
    bool StartFailed() const { return m_startFailed.load(); }
    uint64_t FramesRun() const { return m_frames.load(); }

protected:
    // On the thread before the first frame; false ends the thread at once:
    // no frame and no job runs.
    virtual bool OnThreadStart() { return true; }
    // On the thread once the loop has ended and the queue is closed and empty.
    virtual void OnThreadEnd() {}
    virtual void UpdateInFence(float, int32_t) {}
    virtual void UpdateOutsideFence(float, int32_t) {}

    void Run() override;

private:
    void Signal(std::atomic<bool>& flag);
    void WaitFor(const std::atomic<bool>& flag);
    // Until a job is posted, the queue closes or the loop is to end; at most the time given.
    void WaitForWork(int64_t millis, bool framesRunning);
    float NextStep(int64_t& last);

    ThreadCommandQueue m_queue;
    std::atomic<bool> m_fenced{true};
    std::atomic<int32_t> m_commandWaitMs{1};
    std::atomic<float> m_speedFactor{1.0f};
    std::atomic<float> m_fixedStep{0.0f};
    std::atomic<bool> m_loopStop{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_loopEnded{false};
    std::atomic<bool> m_startFailed{false};
    std::atomic<uint64_t> m_frames{0};
    bool m_posted = false; // under m_stateLock
    std::atomic<bool> m_closed{false};
    std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
};
