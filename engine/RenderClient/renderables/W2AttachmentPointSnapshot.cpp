/*
 * Lets other threads read a point's pose through two buffers per snapshot, one for the current
 * frame and one for the frame before. FlipAll swaps and refills the buffers of a world's
 * snapshots, and Read picks the buffer that fits the caller's frame. One mutex for all worlds
 * guards the registry, each point's snapshot set, the link to the point and the buffers.
 */
#include "renderables/W2AttachmentPointSnapshot.h"

#include "renderables/W2AttachmentPoint.h"

#include <map>
#include <mutex>
#include <set>

namespace W2AttachmentPointSnapshotLocal {

struct Registry
{
    std::mutex lock;
    // The world pointer serves only as a key here and is not dereferenced.
    std::map<const W2RenderWorld*, std::set<W2AttachmentPointSnapshot*>> byWorld;
};

Registry& Snapshots()
{
    static Registry registry;
    return registry;
}

} // namespace W2AttachmentPointSnapshotLocal

W2AttachmentPointSnapshot::W2AttachmentPointSnapshot(W2AttachmentPoint* point, W2RenderWorld* world)
    : m_point(point), m_world(world)
{
    auto& registry = W2AttachmentPointSnapshotLocal::Snapshots();
    std::lock_guard<std::mutex> hold(registry.lock);
    if (m_point)
        m_point->m_snapshots.insert(this);
    registry.byWorld[m_world].insert(this);
}

void W2AttachmentPointSnapshot::Destroy()
{
    {
        auto& registry = W2AttachmentPointSnapshotLocal::Snapshots();
        std::lock_guard<std::mutex> hold(registry.lock);
        if (m_point)
            m_point->m_snapshots.erase(this);
        auto it = registry.byWorld.find(m_world);
        if (it != registry.byWorld.end()) {
            it->second.erase(this);
            // Dropping the empty set keeps worlds without snapshots out of the map.
            if (it->second.empty())
                registry.byWorld.erase(it);
        }
    }
    delete this;
}

// Callers must already hold the registry lock; taking it here would lock a std::mutex twice on one
// thread.
void W2AttachmentPointSnapshot::Capture(uint32_t frame)
{
    State& state = m_buffers[m_current];
    // Resetting first means that a snapshot without a point keeps no trace of the old pose in this
    // buffer.
    state = State{};
    if (m_point) {
        state.originCell = m_point->GetOriginCell();
        state.worldPosition = m_point->GetWorldPosition();
        state.worldOrientation = m_point->GetWorldOrientation();
        state.shown = m_point->IsShown();
        state.parentInWorld = m_point->IsParentInWorld();
        state.noPoint = false;
    }
    state.frame = frame;
}

W2AttachmentPointSnapshot::State W2AttachmentPointSnapshot::Read(uint32_t frame)
{
    std::lock_guard<std::mutex> hold(W2AttachmentPointSnapshotLocal::Snapshots().lock);
    const State& current = m_buffers[m_current];
    const State& previous = m_buffers[1 - m_current];
    // Frame 0 marks a buffer not yet filled, so a first Read before any flip captures on the spot.
    if (previous.frame == 0) {
        if (current.frame == 0)
            Capture(frame);
        return m_buffers[m_current];
    }
    // With frames 5 and 6 held, asking for 5 or anything older gives 5, and asking for 6 or later
    // gives 6.
    if (frame == previous.frame || frame < current.frame)
        return previous;
    return current;
}

W2AttachmentPointSnapshot::State W2AttachmentPointSnapshot::ReadLatest()
{
    std::lock_guard<std::mutex> hold(W2AttachmentPointSnapshotLocal::Snapshots().lock);
    // The copy is made before the lock is released, so the caller's state cannot change under it.
    return m_buffers[m_current];
}

void W2AttachmentPointSnapshot::FlipAll(const W2RenderWorld* world, uint32_t frame)
{
    auto& registry = W2AttachmentPointSnapshotLocal::Snapshots();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto it = registry.byWorld.find(world);
    if (it == registry.byWorld.end())
        return;
    for (W2AttachmentPointSnapshot* snapshot : it->second) {
        // Flipping before the capture overwrites the older buffer and leaves the last frame
        // readable.
        snapshot->m_current = 1 - snapshot->m_current;
        snapshot->Capture(frame);
    }
}

// Snapshots outlive their point: the poses already captured stay readable until later flips
// replace them with states that have no point.
void W2AttachmentPointSnapshot::ForgetPoint(W2AttachmentPoint* point)
{
    std::lock_guard<std::mutex> hold(W2AttachmentPointSnapshotLocal::Snapshots().lock);
    for (W2AttachmentPointSnapshot* snapshot : point->m_snapshots)
        snapshot->m_point = nullptr;
    point->m_snapshots.clear();
}

size_t W2AttachmentPointSnapshot::CountForWorld(const W2RenderWorld* world)
{
    auto& registry = W2AttachmentPointSnapshotLocal::Snapshots();
    std::lock_guard<std::mutex> hold(registry.lock);
    // Uses find because operator[] would add an empty entry for an unknown world.
    auto it = registry.byWorld.find(world);
    return it == registry.byWorld.end() ? 0 : it->second.size();
}
