/*
 * Runs a world's frame loop on a thread of its own, with posted jobs executed between frames. Run
 * reports its start and the end of the loop through flags that other threads wait on, then goes on
 * serving jobs until it may end. One condition variable carries both these reports and the
 * wake-ups for new work.
 */
#include "state/W2WorldThread.h"

#include "time/CXClock.h"
#include "time/CXTime.h"

namespace {

// A stop request or the thread's end is waited for in slices, so a missed
// wake-up costs at most one slice.
constexpr auto kWaitSlice = std::chrono::milliseconds(30);

} // namespace

W2WorldThread::W2WorldThread(const CXString& name) : CXThread(name) {}

W2WorldThread::~W2WorldThread()
{
    // Comes first, so that no further job is accepted; those already queued still run before the
    // thread ends, unless it failed to start.
    CloseQueue();
    W2WorldThread::StopAndWait();
}

bool W2WorldThread::Post(Job job)
{
    if (!m_queue.Post(std::move(job)))
        return false;
    std::lock_guard<std::mutex> hold(m_stateLock);
    // Stays set until WaitForWork clears it, so a job posted just before the thread begins to wait
    // still wakes it.
    m_posted = true;
    m_stateChanged.notify_all();
    return true;
}

void W2WorldThread::CloseQueue()
{
    m_queue.Close();
    std::lock_guard<std::mutex> hold(m_stateLock);
    m_closed.store(true);
    m_stateChanged.notify_all();
}

// The draining loop passes false for framesRunning: m_loopStop may be set by then, and would make
// each wait return at once.
void W2WorldThread::WaitForWork(int64_t millis, bool framesRunning)
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    m_stateChanged.wait_for(lock, std::chrono::milliseconds(millis), [&] {
        return m_posted || m_closed.load() || IsStopRequested() || (framesRunning && m_loopStop.load());
    });
    m_posted = false;
}

void W2WorldThread::SetRunMode(bool fenced, int32_t commandWaitMs)
{
    m_fenced.store(fenced);
    m_commandWaitMs.store(commandWaitMs < 0 ? 0 : commandWaitMs);
}

void W2WorldThread::Signal(std::atomic<bool>& flag)
{
    std::lock_guard<std::mutex> hold(m_stateLock);
    flag.store(true);
    m_stateChanged.notify_all();
}

void W2WorldThread::WaitFor(const std::atomic<bool>& flag)
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    // Checking IsRunning as well ends the wait if the thread goes without setting the flag.
    while (!flag.load() && IsRunning())
        m_stateChanged.wait_for(lock, kWaitSlice);
}

// Not to be called from the frame loop itself, which would wait for an end that only it can
// signal.
void W2WorldThread::RequestStop()
{
    if (!IsRunning() && !m_started.load())
        return;
    WaitFor(m_started);
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        m_loopStop.store(true);
    }
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        m_stateChanged.notify_all();
    }
    WaitFor(m_loopEnded);
}

void W2WorldThread::StopAndWait()
{
    if (!IsRunning())
        return;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        m_loopStop.store(true);
        m_stateChanged.notify_all();
    }
    CXThread::StopAndWait();
}

// The speed factor also applies to a fixed step, and the cap comes last: 1.5 s at factor 2 makes
// 3.0 and becomes 0.5, while exactly 2.0 stays. The last time moves on even with a fixed step, so
// turning that off causes no jump.
float W2WorldThread::NextStep(int64_t& last)
{
    const int64_t now = CXClock::MonotonicNanos();
    float step = float(double(now - last) * 1e-9);
    last = now;
    if (step < 0.0f)
        step = 0.0f;
    const float fixed = m_fixedStep.load();
    if (fixed > 0.0f)
        step = fixed;
    step *= m_speedFactor.load();
    if (step > kLongStep)
        step = kLongStepReplacement;
    return step;
}

void W2WorldThread::Run()
{
    Signal(m_started);
    if (!OnThreadStart()) {
        // Set before the loop's end is signalled, so whoever wakes from that wait can already see
        // the failure.
        m_startFailed.store(true);
        Signal(m_loopEnded);
        return;
    }
    int64_t last = CXClock::MonotonicNanos();
    int32_t frame = 0;
    while (!m_loopStop.load() && !IsStopRequested()) {
        m_queue.Execute(0);
        // A closed queue ends the loop too (a world prepared as a merge source).
        if (m_loopStop.load() || IsStopRequested() || m_closed.load())
            break;
        const float step = NextStep(last);
        if (!m_fenced.load() || step > 0.0f) {
            ++frame;
            UpdateInFence(step, frame);
            UpdateOutsideFence(step, frame);
            m_frames.fetch_add(1);
        }
        WaitForWork(m_commandWaitMs.load(), true);
    }
    Signal(m_loopEnded);
    // Posted jobs still run until the owner closes the queue.
    for (;;) {
        m_queue.Execute(0);
        if (m_queue.QueuedCount() == 0 && (m_queue.IsClosed() || IsStopRequested()))
            break;
        WaitForWork(30, false);
    }
    OnThreadEnd();
}
