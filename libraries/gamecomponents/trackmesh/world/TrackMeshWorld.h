#pragma once

#include "coordinates/WorldCoordinate.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"
#include "memory/CXAutoReference.h"
#include "meshes/HolvarIndexedMeshDefinition.h"

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class HolvarMeshCollisionData;
class StitchedMeshSink;
class TrackGround;
class WorldCel;

// A level-of-detail updater of the world's cull step: asked to update on
// the world thread; false asks again on a later frame.
class TrackMeshLODUpdater
{
public:
    virtual ~TrackMeshLODUpdater() = default;
    virtual bool UpdateLOD() = 0;
};

// A per-frame updater of the world's time step (after the render fence):
// false drops it from the list.
class TrackMeshTimeUpdater
{
public:
    virtual ~TrackMeshTimeUpdater() = default;
    virtual bool UpdateTime(float step) = 0;
};

// An animated part of the track (a switch blade, a stretcher bar): its own
// shaped copy of a mesh, where it stands in its cell and the frame of its
// animation it shows.
struct TrackMeshAnimatedPart
{
    CXAutoReference<HolvarIndexedMeshDefinition> mesh;
    Zel::Vector3 position;
    Zel::Quaternion orientation;
    int16_t cellX = 0;
    int16_t cellY = 0;
    int32_t frameCount = 0;
    float frame = 0.0f;
    bool animated = false;
};

// The render side of animated track parts, put in place by the world: a
// part is shown once, told when its frame changes and removed before it
// goes.
class TrackMeshBladeView
{
public:
    virtual ~TrackMeshBladeView() = default;
    virtual void ShowPart(const TrackMeshAnimatedPart& part) = 0;
    virtual void PartFrameChanged(const TrackMeshAnimatedPart& part) = 0;
    virtual void RemovePart(const TrackMeshAnimatedPart& part) = 0;
};

// The physics manager's command queue as the track meshes use it: static
// actors added and removed by key (calls are queued, never run here). An
// actor is made of the spec's collision shapes of mesh index (the queued call
// holds its own reference to them), scaled and placed.
class TrackMeshPhysics
{
public:
    virtual ~TrackMeshPhysics() = default;
    virtual bool IsSceneEnabled() const = 0;
    virtual void AddRigidActor(uint64_t key, const Zel::Vector3& position, const float (&rotation)[4],
                               const Zel::Vector3& scale, const char* name, int32_t index,
                               HolvarMeshCollisionData* collision) = 0;
    virtual void RemoveRigidActor(uint64_t key) = 0;
};

// What the track geometry needs of its world beyond the track cell: the
// stitched-mesh world, the cull step's updater list and its count of
// outstanding spline-mesh completions, the physics queue, the ground, the
// focus and render origin, the world time, the scenery detail and whether
// the driver's interface is up. The world fills it; tests make their own.
// Found from a track cell (Register / ForCel).
//
// The world thread owns everything here except the completion count (atomic:
// completions die on the stitched-mesh side) and the ground reads of track
// parts, which the stitched-mesh worker makes under the ground lock: the
// world holds LockGround() while it changes or loads ground.
class TrackMeshWorld
{
public:
    TrackMeshWorld() = default;
    ~TrackMeshWorld();
    TrackMeshWorld(const TrackMeshWorld&) = delete;
    TrackMeshWorld& operator=(const TrackMeshWorld&) = delete;

    static void Register(const WorldCel* cel, TrackMeshWorld* world);
    static void Unregister(const WorldCel* cel);
    static TrackMeshWorld* ForCel(const WorldCel* cel);

    StitchedMeshSink* stitched = nullptr;
    TrackMeshPhysics* physics = nullptr;
    TrackMeshBladeView* blades = nullptr;
    const TrackGround* ground = nullptr;
    WorldCoordinate focus;
    int16_t renderOriginX = 0;
    int16_t renderOriginY = 0;
    double worldTime = 0.0;
    // The environment's season (a fraction of the year, 0 up to 1), its snow
    // line and the world's base altitude, for seasonal assets; with none set,
    // no place lies above the snow line.
    float season = 0.0f;
    float snowLine = FLT_MAX;
    float baseAltitude = 0.0f;
    int32_t sceneryDetail = 1;
    bool driving = false;

    // The cull step's updaters: each is asked in turn until 5 ms or one
    // full pass have gone; one that answers false is asked again next time.
    void AddLODUpdater(TrackMeshLODUpdater* updater);
    void RemoveLODUpdater(TrackMeshLODUpdater* updater);
    bool HasLODUpdater(const TrackMeshLODUpdater* updater) const;
    // Runs one pass; the number of updaters that answered false.
    size_t RunLODUpdates();

    // The time updaters, each asked once a step; one answering false leaves.
    void AddTimeUpdater(TrackMeshTimeUpdater* updater);
    void RemoveTimeUpdater(TrackMeshTimeUpdater* updater);
    bool HasTimeUpdater(const TrackMeshTimeUpdater* updater) const;
    void RunTimeUpdaters(float step);

    // Spline-mesh completions: the count rises as markers are made and falls
    // as the stitched-mesh world deletes them; the frame is taken when it
    // rises from 0.
    void CompletionMade();
    void CompletionDone() { m_outstanding.fetch_sub(1); }
    int64_t OutstandingCompletions() const { return m_outstanding.load(); }
    uint32_t CompletionFrame() const { return m_completionFrame.load(); }

    // The terrain height at (x, y) of a cell (z from a missing ground: 0).
    bool GroundHeight(int16_t cellX, int16_t cellY, float x, float y, float& height) const;
    std::unique_lock<std::mutex> LockGround() const { return std::unique_lock<std::mutex>(m_groundLock); }

private:
    std::vector<TrackMeshLODUpdater*> m_updaters;
    std::vector<TrackMeshTimeUpdater*> m_timeUpdaters;
    size_t m_cursor = 0;
    std::atomic<int64_t> m_outstanding{0};
    std::atomic<uint32_t> m_completionFrame{0};
    mutable std::mutex m_groundLock;
};
