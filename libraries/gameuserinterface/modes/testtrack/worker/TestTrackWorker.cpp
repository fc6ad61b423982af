/*
 * Runs a test in the worker world and posts states and graphs to the displayed one. Update
 * samples, records and stores periodic snapshots until the duration is reached; SeekSnapshot and
 * PlaySnapshots post copies of stored states. RestartFrom rewinds world, snapshots and graphs to
 * one common time. Both snapshot lists stay in ascending time, which the searches rely on.
 */
#include "worker/TestTrackWorker.h"

#include "graphs/TestTrackPhysicsBuffers.h"

#include "log/ZelLogChannel.h"

#include <algorithm>
#include <cmath>

namespace {

// Posting gives the snapshot away, so a copy is sent and the stored one can be used again.
std::unique_ptr<TestTrackSnapshot> Copy(const TestTrackSnapshot& snapshot)
{
    return std::make_unique<TestTrackSnapshot>(snapshot);
}

} // namespace

float TestTrackWorker::SnapshotInterval(float duration)
{
    // At least one second, otherwise a thousandth of the test: 600 gives 1, 3000 gives 3.
    return std::max(duration / 1000.0f, 1.0f);
}

TestTrackWorker::TestTrackWorker(TestTrackWorkerWorld& world, TestTrackDisplayedJobs& displayed,
                                 TestTrackPhysicsBuffers& buffers, float duration, uint64_t generation)
    : m_world(world), m_displayed(displayed), m_buffers(buffers), m_duration(duration),
      m_interval(SnapshotInterval(duration)), m_generation(generation)
{
    m_world.Sample(m_sample);
    m_buffers.CreateTrainGraphs(m_sample, true);
    TagContainer pending = m_buffers.TakePendingGraphs();
    if (pending.IsAssigned())
        m_displayed.PostGraphsReady(m_generation, std::move(pending));
}

void TestTrackWorker::Update(float dt)
{
    const float now = m_world.GetClockTime();
    if (now >= m_duration) {
        // The hold is taken once per run; RestartFrom releases it and clears m_finished.
        if (!m_finished)
            m_world.HoldPause(true);
        m_finished = true;
        return;
    }
    m_world.Sample(m_sample);
    m_buffers.Record(m_sample, dt);
    if (now >= m_nextSnapshotTime) {
        m_periodic.push_back(m_world.TakeSnapshot(1));
        // The k-th snapshot at k intervals, as seeking and restarts index them.
        m_nextSnapshotTime = float(m_periodic.size()) * m_interval;
    }
}

void TestTrackWorker::SeekSnapshot(float time)
{
    if (!m_world.IsWorkerThread() || m_periodic.empty())
        return;
    // With an interval of 3, time 7.9 gives index 2, the snapshot due at 6. A time beyond the last
    // snapshot gets the last one.
    const float index = std::floor(std::max(time, 0.0f) / m_interval);
    const size_t k = std::min(size_t(index), m_periodic.size() - 1);
    m_displayed.PostApply(m_generation, Copy(*m_periodic[k]));
}

void TestTrackWorker::PlaySnapshots(float from, float to)
{
    if (!m_world.IsWorkerThread() || m_restarts.empty())
        return;
    // Picks the latest restart after from and not after to. With restarts at 5, 8 and 12, a step
    // from 5 to 10 applies the one at 8.
    auto it = std::find_if(m_restarts.begin(), m_restarts.end(),
                           [from](const std::unique_ptr<TestTrackSnapshot>& s) { return s->time > from; });
    if (it == m_restarts.end())
        return;
    while (it + 1 != m_restarts.end() && (*(it + 1))->time <= to)
        ++it;
    if ((*it)->time <= to)
        m_displayed.PostApply(m_generation, Copy(**it));
}

void TestTrackWorker::RestartFrom(std::unique_ptr<TestTrackSnapshot> snapshot, bool clearGraphs, TagContainer selection)
{
    if (!m_world.IsWorkerThread()) {
        Zel::LogWarning("TestTrackWorker::RestartFrom> called off the worker thread");
        return;
    }
    if (!snapshot)
        return;
    m_world.ApplySnapshot(*snapshot);
    snapshot.reset();
    const float t = m_world.GetClockTime();
    // Snapshots up to t are still the run's past; the k-th stays at k intervals.
    while (!m_periodic.empty() && m_periodic.back()->time > t)
        m_periodic.pop_back();
    // Graph data after t goes too, before new samples are recorded from there. With interval 1 and
    // t at 4.5, snapshots 0 to 4 remain and the next is due at 5.
    m_buffers.TruncateAt(t);
    while (!m_restarts.empty() && m_restarts.back()->time > t)
        m_restarts.pop_back();
    if (t > 0.0f)
        m_restarts.push_back(m_world.TakeSnapshot(0));
    m_nextSnapshotTime = float(m_periodic.size()) * m_interval;
    m_world.Sample(m_sample);
    m_buffers.CreateTrainGraphs(m_sample, clearGraphs);
    m_world.HoldPause(false);
    m_finished = false;
    m_displayed.PostGraphsReady(m_generation, std::move(selection));
}

std::vector<float> TestTrackWorker::GetSnapshotTimes() const
{
    std::vector<float> times;
    for (const auto& s : m_periodic)
        times.push_back(s->time);
    return times;
}

std::vector<float> TestTrackWorker::GetRestartTimes() const
{
    std::vector<float> times;
    for (const auto& s : m_restarts)
        times.push_back(s->time);
    return times;
}
