/*
 * Carries GL work from other threads to the one thread that owns the device's context. Jobs are
 * numbered as they are queued, the device thread runs them in order through RunPending, and
 * waiters sleep until the run count reaches their number. Two thread-local records let a thread
 * step off that path: a loading thread runs its loads on its own context, and a drawing thread has
 * its device calls ordered with GPU fences.
 */
#include "GLDeviceQueue.h"

#include "PlatformGL.h"
#include "log/ZelLogChannel.h"
#include "threads/ZelThread.h"

#include <GL/glew.h>

#include <atomic>
#include <chrono>

namespace E2 {

namespace {

// The calling thread's standing as a loader: the queue it loads for, and
// its context once made. A thread that ends with one deletes it on the way.
struct ThreadLoading
{
    const GLDeviceQueue* queue = nullptr;
    // Set once the factory gave no context, so later loads go straight to the device thread
    // instead of trying again each time.
    bool failed = false;
    std::unique_ptr<GLLoadingContext> context;
};
thread_local ThreadLoading t_loading;

// The calling thread's standing as a drawing thread: the queue it draws
// for and its lane.
struct ThreadDrawing
{
    const GLDeviceQueue* queue = nullptr;
    std::shared_ptr<GLThreadLane> lane;
};
thread_local ThreadDrawing t_drawing;

} // namespace

// The thread index outlasts Close, so IsDeviceThread can be true on a closed queue; Run, Call and
// Post therefore test IsOpen as well.
void GLDeviceQueue::Open()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_deviceThread = Zel::GetCurrentThreadIndex();
    m_open = true;
}

void GLDeviceQueue::Close()
{
    // Declared outside the locked block so that the dropped jobs, and whatever they captured, are
    // destroyed after the lock is released; a destructor that calls back into the queue would
    // otherwise deadlock.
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

// The ticket is the job's running number. Jobs leave in the order they came, so job n is finished
// or dropped once m_run reaches n.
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

// On a timeout the job stays queued and may still run later, so it must own what it uses. The
// shared flag tells a job that ran from one that was dropped: with 5 queued and 2 run, Close lifts
// m_run to 5 and wakes tickets 3 to 5, but their flags are still false.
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
        GLsync before = nullptr; // the caller's commands so far
        GLsync after = nullptr;  // the job's
        bool drawing = false;
    };
    // Shared by both sides because the queued wrapper can outlive this call after a timeout.
    auto shared = std::make_shared<Shared>();
    // A drawing thread's context is another context of the group: each side
    // waits for the other's commands on the GPU, neither on the CPU.
    if (!IsOpen())
        return false; // no fence is made for a job that cannot run
    const bool drawing = OnDrawingThread() && PlatformGL::wglGetCurrentContext();
    if (drawing) {
        shared->drawing = true;
        m_drawingCalls.fetch_add(1);
        // The flush sends the fence to the GPU; without it the device's context could wait on a
        // fence that was never submitted.
        shared->before = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
    }
    // A bare pointer to the caller's function is enough: the wrapper follows it only under the
    // shared lock and while the call is not abandoned, which means the caller is still in here.
    const std::function<bool()>* callerJob = &job;
    Run(
        [shared, callerJob] {
            std::lock_guard<std::mutex> hold(shared->lock);
            if (shared->before) {
                if (!shared->abandoned)
                    glWaitSync(shared->before, 0, GL_TIMEOUT_IGNORED);
                glDeleteSync(shared->before);
                shared->before = nullptr;
            }
            if (shared->abandoned)
                return;
            shared->result = (*callerJob)();
            shared->done = true;
            if (shared->drawing && PlatformGL::wglGetCurrentContext()) {
                shared->after = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
                glFlush();
            }
        },
        timeoutMs);
    // If the wait timed out while the job was running, this lock blocks until the job ends. If the
    // job had not started, it is marked abandoned, and the wrapper later only deletes the first
    // fence.
    std::lock_guard<std::mutex> hold(shared->lock);
    if (!shared->done)
        shared->abandoned = true;
    if (shared->after) {
        // Makes this context's later GPU commands wait for the job's, without stalling the CPU.
        glWaitSync(shared->after, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(shared->after);
        shared->after = nullptr;
    }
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

// Takes one job at a time and runs it unlocked, so other threads can queue meanwhile and their
// jobs are picked up in the same loop.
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
            // Counted after the job, or a waiter could wake while its job is still running.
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

void GLDeviceQueue::SetLoadingContextFactory(LoadingContextFactory factory)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_loadingFactory = std::move(factory);
}

// Only records the offer; the context is made at the first CallLoad. A context kept for another
// queue is destroyed first, on this thread.
void GLDeviceQueue::OfferLoadingContext()
{
    if (t_loading.queue == this)
        return;
    t_loading.context.reset();
    t_loading.queue = this;
    t_loading.failed = false;
}

void GLDeviceQueue::EndLoadingContext()
{
    if (t_loading.queue != this)
        return;
    t_loading.context.reset();
    t_loading.queue = nullptr;
    t_loading.failed = false;
}

bool GLDeviceQueue::OnLoadingContext() const
{
    return t_loading.queue == this && t_loading.context != nullptr;
}

// The timeout matters only on the device path, since a load on the thread's own context runs
// directly. The factory is copied out so that it is called without the queue lock.
bool GLDeviceQueue::CallLoad(const std::function<bool()>& job, int32_t timeoutMs)
{
    if (t_loading.queue == this && !t_loading.failed && !IsDeviceThread()) {
        if (!IsOpen())
            return false;
        if (!t_loading.context) {
            LoadingContextFactory factory;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                factory = m_loadingFactory;
            }
            // A context of the thread's own may not be in the device's group.
            if (factory && !PlatformGL::wglGetCurrentContext())
                t_loading.context = factory();
            if (!t_loading.context) {
                t_loading.failed = true;
                Zel::LogWarning("GLDeviceQueue::CallLoad> no loading context on this thread: its loads run on the "
                                "device thread");
            } else {
                m_contextsMade.fetch_add(1);
            }
        }
        if (t_loading.context) {
            m_loadsHere.fetch_add(1);
            return job();
        }
    }
    return Call(job, timeoutMs);
}

void GLThreadLane::Post(std::function<void()> job)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_jobs.push_back(std::move(job));
}

void GLThreadLane::Drain()
{
    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Swapping the list out lets a job post to this lane without deadlock; what it posts waits
        // for the next Drain.
        jobs.swap(m_jobs);
    }
    for (auto& job : jobs)
        job();
}

size_t GLThreadLane::GetPending() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_jobs.size();
}

void GLDeviceQueue::BeginDrawingThread()
{
    if (t_drawing.queue == this)
        return;
    t_drawing.queue = this;
    t_drawing.lane = std::make_shared<GLThreadLane>();
}

void GLDeviceQueue::EndDrawingThread()
{
    if (t_drawing.queue != this)
        return;
    // Drained before the lane is let go, since these jobs need this thread's context. Others may
    // still hold the shared lane.
    if (t_drawing.lane)
        t_drawing.lane->Drain();
    t_drawing.lane.reset(); // what is handed to it later goes with the context
    t_drawing.queue = nullptr;
}

bool GLDeviceQueue::OnDrawingThread() const
{
    return t_drawing.queue == this;
}

std::shared_ptr<GLThreadLane> GLDeviceQueue::GetThreadLane() const
{
    return t_drawing.queue == this ? t_drawing.lane : nullptr;
}

void GLDeviceQueue::SettleLoad() const
{
    if (OnLoadingContext())
        glFinish();
}

} // namespace E2
