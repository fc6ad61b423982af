#include "GLDeviceQueue.h"

#include "threads/ZelThread.h"

#include <atomic>
#include <chrono>

namespace E2 {

void GLDeviceQueue::Open()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_deviceThread = Zel::GetCurrentThreadIndex();
    m_open = true;
}

void GLDeviceQueue::Close()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = false;
        dropped.swap(m_jobs);
        // Waiters of dropped jobs stop waiting: their jobs count as done.
        m_run = m_queued;
    }
    m_done.notify_all();
}

bool GLDeviceQueue::IsOpen() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_open;
}

bool GLDeviceQueue::IsDeviceThread() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_deviceThread != 0 && m_deviceThread == Zel::GetCurrentThreadIndex();
}

bool GLDeviceQueue::Enqueue(std::function<void()> job, uint64_t* ticket)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_open)
        return false;
    m_jobs.push_back(std::move(job));
    *ticket = ++m_queued;
    if (m_wake)
        m_wake();
    return true;
}

void GLDeviceQueue::SetWake(std::function<void()> wake)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_wake = std::move(wake);
}

bool GLDeviceQueue::Run(std::function<void()> job, int32_t timeoutMs)
{
    if (IsDeviceThread()) {
        if (!IsOpen())
            return false;
        job();
        return true;
    }
    uint64_t ticket = 0;
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto wrapped = [ran, inner = std::move(job)] {
        inner();
        ran->store(true);
    };
    if (!Enqueue(std::move(wrapped), &ticket))
        return false;
    std::unique_lock<std::mutex> hold(m_lock);
    const bool done = m_done.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m_run >= ticket; });
    return done && ran->load();
}

bool GLDeviceQueue::Call(const std::function<bool()>& job, int32_t timeoutMs)
{
    if (IsDeviceThread())
        return IsOpen() && job();
    struct Shared
    {
        std::mutex lock;
        bool abandoned = false;
        bool done = false;
        bool result = false;
    };
    auto shared = std::make_shared<Shared>();
    const std::function<bool()>* callerJob = &job;
    Run(
        [shared, callerJob] {
            std::lock_guard<std::mutex> hold(shared->lock);
            if (shared->abandoned)
                return;
            shared->result = (*callerJob)();
            shared->done = true;
        },
        timeoutMs);
    std::lock_guard<std::mutex> hold(shared->lock);
    if (!shared->done)
        shared->abandoned = true;
    return shared->done && shared->result;
}

bool GLDeviceQueue::Post(std::function<void()> job)
{
    if (IsDeviceThread()) {
        if (!IsOpen())
            return false;
        job();
        return true;
    }
    uint64_t ticket = 0;
    return Enqueue(std::move(job), &ticket);
}

void GLDeviceQueue::RunPending()
{
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            ++m_run;
        }
        m_done.notify_all();
    }
}

void GLDeviceQueue::DropPending()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        dropped.swap(m_jobs);
        m_run = m_queued;
    }
    m_done.notify_all();
}

} // namespace E2
