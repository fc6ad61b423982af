#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace E2 {

// The work that must run where the device's context is current. The server
// manager opens the queue on its control thread once the context is made and
// closes it when the device goes; device objects (textures, frames) keep the
// queue shared so that one released after the device finds it closed instead
// of a manager that is gone.
//
// Locks: the queue lock is a leaf lock, never held while a job runs.
class GLDeviceQueue
{
public:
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

private:
    bool Enqueue(std::function<void()> job, uint64_t* ticket);

    mutable std::mutex m_lock;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_jobs;
    uint64_t m_queued = 0;
    uint64_t m_run = 0;
    std::function<void()> m_wake;
    uint32_t m_deviceThread = 0;
    bool m_open = false;
};

using GLDeviceQueueRef = std::shared_ptr<GLDeviceQueue>;

} // namespace E2
