#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace E2 {

// Work a drawing thread's context must run itself (deleting its vertex
// arrays, which no other context shares), handed to it from elsewhere and
// run at its next frame end or before its context goes.
class GLThreadLane
{
public:
    void Post(std::function<void()> job);
    // On the lane's own thread, with its context current.
    void Drain();
    size_t GetPending() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::function<void()>> m_jobs;
};

// A GL context of the device's share group current on one loading thread:
// textures and buffers made there are the device's too. Made and destroyed
// on that thread.
class GLLoadingContext
{
public:
    virtual ~GLLoadingContext() = default;
};

// The work that must run where the device's context is current. The server
// manager opens the queue on its control thread once the context is made and
// closes it when the device goes; device objects (textures, frames) keep the
// queue shared so that one released after the device finds it closed instead
// of a manager that is gone.
//
// A thread that loads (it was offered a loading context) gets a context of
// the device's share group at its first load and runs its loads there, so
// they need not wait for the device thread; every other thread's loads run
// on the device thread as any other job.
//
// Locks: the queue lock is a leaf lock, never held while a job runs or a
// loading context is made.
class GLDeviceQueue
{
public:
    using LoadingContextFactory = std::function<std::unique_ptr<GLLoadingContext>()>;

    // The calling thread becomes the device thread.
    void Open();
    // Refuses further jobs and drops those still waiting.
    void Close();
    bool IsOpen() const;
    bool IsDeviceThread() const;

    // At once on the device thread; otherwise queued and waited for up to
    // timeoutMs. False when the queue is closed or the job did not run in time.
    bool Run(std::function<void()> job, int32_t timeoutMs);
    // As Run, for a job that reads what the caller owns: a job whose caller
    // stopped waiting never starts, and the caller does not return while its
    // job runs. The job's answer, or false.
    bool Call(const std::function<bool()>& job, int32_t timeoutMs);
    // Queued without waiting (at once on the device thread); false when closed.
    bool Post(std::function<void()> job);
    // Runs what waits; the device thread's pump calls it.
    void RunPending();
    void DropPending();
    // Called (under the queue lock, so it must not call back) when a job is
    // queued, so the device thread's pump need not wait out its period.
    void SetWake(std::function<void()> wake);

    // What makes a loading context on the calling thread (current there);
    // null when none can be made. None set: every load runs on the device.
    void SetLoadingContextFactory(LoadingContextFactory factory);
    // The calling thread may load on a context of its own from now on; a
    // thread with a context of its own current already keeps to the device.
    void OfferLoadingContext();
    // The calling thread's loading context goes (it must not be current
    // anywhere else); its loads go to the device thread again.
    void EndLoadingContext();
    // As Call, for a load: on a thread offered a loading context it runs here
    // on that context (made at the first load; when it cannot be made the
    // thread loads through the device from then on).
    bool CallLoad(const std::function<bool()>& job, int32_t timeoutMs);
    // True on a thread whose loads run on its own loading context of this
    // queue.
    bool OnLoadingContext() const;
    // Before a load publishes what it made: on a loading context, waits until
    // the GPU has done the thread's commands, so any context that binds the
    // objects next finds them whole. Nothing elsewhere (the device's own
    // commands are in order with its draws).
    void SettleLoad() const;
    // The calling thread (a draw or swap thread) has a context of its own in
    // the device's share group current and draws there. The device work it
    // asks for still runs on the device thread (so the device's objects are
    // edited on one context), but ordered with its own commands both ways:
    // Call fences what the thread sent before the job and has the thread's
    // GPU queue wait for the job's commands after it.
    void BeginDrawingThread();
    // Runs what its lane holds (the context is still current), then the
    // thread is no drawing thread of this queue any more.
    void EndDrawingThread();
    // True on a thread between BeginDrawingThread and EndDrawingThread.
    bool OnDrawingThread() const;
    // Where the work of one draw runs (streaming rows, the draw ring): the
    // device thread, or a drawing thread on its own context.
    bool RunsDrawWork() const { return IsDeviceThread() || OnDrawingThread(); }
    // The calling drawing thread's lane; null on any other thread.
    std::shared_ptr<GLThreadLane> GetThreadLane() const;
    // Jobs asked of the device by drawing threads.
    uint64_t GetDrawingThreadCalls() const { return m_drawingCalls.load(); }

    // Loads that ran on loading contexts, and the loading contexts made.
    uint64_t GetLoadsOnLoadingContexts() const { return m_loadsHere.load(); }
    uint64_t GetLoadingContextsMade() const { return m_contextsMade.load(); }

private:
    bool Enqueue(std::function<void()> job, uint64_t* ticket);

    mutable std::mutex m_lock;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_jobs;
    uint64_t m_queued = 0;
    uint64_t m_run = 0;
    std::function<void()> m_wake;
    LoadingContextFactory m_loadingFactory;
    std::atomic<uint64_t> m_loadsHere{0};
    std::atomic<uint64_t> m_contextsMade{0};
    std::atomic<uint64_t> m_drawingCalls{0};
    uint32_t m_deviceThread = 0;
    bool m_open = false;
};

using GLDeviceQueueRef = std::shared_ptr<GLDeviceQueue>;

} // namespace E2
