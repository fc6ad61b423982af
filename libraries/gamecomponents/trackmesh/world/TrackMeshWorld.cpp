/*
 * Lets code holding only a track cell find its world, and runs that world's updaters. The
 * cell-to-world map is shared by the process and guarded by its own mutex. The updater lists hold
 * plain pointers without a lock or ownership, so an updater has to be removed before it is
 * destroyed. Completions are counted atomically, and ground reads take a separate lock.
 */
#include "world/TrackMeshWorld.h"

#include "graph/GroundVertexRect.h"
#include "stitched/StitchedMeshSink.h"
#include "time/CXClock.h"

#include <algorithm>
#include <map>

namespace {

std::mutex& TrackMeshWorldRegistryLock()
{
    // A static inside the function is built on first use, so registering works even during the
    // start-up of other static objects.
    static std::mutex lock;
    return lock;
}

std::map<const WorldCel*, TrackMeshWorld*>& TrackMeshWorldRegistry()
{
    static std::map<const WorldCel*, TrackMeshWorld*> registry;
    return registry;
}

} // namespace

TrackMeshWorld::~TrackMeshWorld()
{
    std::lock_guard<std::mutex> guard(TrackMeshWorldRegistryLock());
    // Erases by value, not by cell, because one world may be registered under several cells; none
    // may keep pointing at it.
    std::erase_if(TrackMeshWorldRegistry(), [this](const auto& entry) { return entry.second == this; });
}

void TrackMeshWorld::Register(const WorldCel* cel, TrackMeshWorld* world)
{
    std::lock_guard<std::mutex> guard(TrackMeshWorldRegistryLock());
    TrackMeshWorldRegistry()[cel] = world;
}

void TrackMeshWorld::Unregister(const WorldCel* cel)
{
    std::lock_guard<std::mutex> guard(TrackMeshWorldRegistryLock());
    TrackMeshWorldRegistry().erase(cel);
}

TrackMeshWorld* TrackMeshWorld::ForCel(const WorldCel* cel)
{
    std::lock_guard<std::mutex> guard(TrackMeshWorldRegistryLock());
    auto it = TrackMeshWorldRegistry().find(cel);
    return it == TrackMeshWorldRegistry().end() ? nullptr : it->second;
}

void TrackMeshWorld::AddLODUpdater(TrackMeshLODUpdater* updater)
{
    if (updater && !HasLODUpdater(updater))
        m_updaters.push_back(updater);
}

void TrackMeshWorld::RemoveLODUpdater(TrackMeshLODUpdater* updater)
{
    auto it = std::find(m_updaters.begin(), m_updaters.end(), updater);
    if (it == m_updaters.end())
        return;
    const size_t at = size_t(it - m_updaters.begin());
    m_updaters.erase(it);
    // Keeps the cursor on the same next updater after the entries shift down. With the cursor at
    // 3, removing entry 1 moves the next one to slot 2. Removing at or past the cursor needs no
    // change.
    if (at < m_cursor)
        --m_cursor;
}

bool TrackMeshWorld::HasLODUpdater(const TrackMeshLODUpdater* updater) const
{
    return std::find(m_updaters.begin(), m_updaters.end(), updater) != m_updaters.end();
}

size_t TrackMeshWorld::RunLODUpdates()
{
    const int64_t start = CXClock::MonotonicNanos();
    size_t postponed = 0;
    for (size_t done = 0; done < m_updaters.size(); ++done) {
        // The cursor outlives the call, so a pass cut short resumes where it stopped. It is
        // checked against the current size each turn, because an updater may leave during its own
        // call.
        if (m_cursor >= m_updaters.size())
            m_cursor = 0;
        TrackMeshLODUpdater* u = m_updaters[m_cursor++];
        if (!u->UpdateLOD())
            ++postponed;
        // The clock is read only after every 1000th updater, so shorter lists always run without a
        // time check. The limit is 5,000,000 ns, or 5 ms.
        if (done % 1000 == 999 && CXClock::MonotonicNanos() - start > 5000000)
            break;
    }
    return postponed;
}

void TrackMeshWorld::CompletionMade()
{
    if (m_outstanding.fetch_add(1) == 0)
        m_completionFrame.store(stitched ? stitched->GetFrameCounter() : 0);
}

bool TrackMeshWorld::GroundHeight(int16_t cellX, int16_t cellY, float x, float y, float& height) const
{
    if (!ground)
        return false;
    // This is the mutex LockGround() hands out, and it is not recursive: a thread already holding
    // that lock must not call this method.
    std::lock_guard<std::mutex> guard(m_groundLock);
    return ground->GetHeightAt(WorldCoordinate(cellX, cellY, x, y, 0.0f, false), height);
}

void TrackMeshWorld::AddTimeUpdater(TrackMeshTimeUpdater* updater)
{
    if (updater && !HasTimeUpdater(updater))
        m_timeUpdaters.push_back(updater);
}

void TrackMeshWorld::RemoveTimeUpdater(TrackMeshTimeUpdater* updater)
{
    m_timeUpdaters.erase(std::remove(m_timeUpdaters.begin(), m_timeUpdaters.end(), updater), m_timeUpdaters.end());
}

bool TrackMeshWorld::HasTimeUpdater(const TrackMeshTimeUpdater* updater) const
{
    return std::find(m_timeUpdaters.begin(), m_timeUpdaters.end(), updater) != m_timeUpdaters.end();
}

void TrackMeshWorld::RunTimeUpdaters(float step)
{
    // An updater may leave (or others join) while the list is run.
    const std::vector<TrackMeshTimeUpdater*> pass = m_timeUpdaters;
    // Membership is tested before each call, by comparing pointers only, so one removed earlier in
    // the pass is not touched. Updaters that join meanwhile wait for the next step.
    for (TrackMeshTimeUpdater* u : pass)
        if (HasTimeUpdater(u) && !u->UpdateTime(step))
            RemoveTimeUpdater(u);
}
