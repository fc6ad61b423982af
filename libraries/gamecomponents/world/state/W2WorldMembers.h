#pragma once

#include <cstdint>

class W2WorldState;

// The parts of a world that belong to other subsystems, in the order the
// world thread creates them. The world owns each through the narrow
// W2WorldMember face and calls it by operation; the subsystem that owns the
// part installs a W2WorldMemberServices that makes it. Parts of the world's
// own (clock, settings, update lists, vehicle registry, game mutex list,
// string tables) are not made through the services, but are reported to them
// as they come and go, so one log shows the whole order.
enum class W2WorldMemberKind : uint8_t
{
    // Made by the constructor, on the creating thread.
    WorldSound,
    VolumeMaster,
    VolumeWorld,
    VolumeChannel0,
    VolumeChannel2,
    ExceptionLog,
    // Made on the world thread, in this order.
    DelayedDeletions,
    SplineCache,
    GameMutexes,
    WorldSettings,
    Signals,
    Turntables,
    Triggers,
    StringTables,
    WorldClock,
    Culling,
    LoadSave,
    StitchedMeshes,
    Replication,
    Coronas,
    Environment,
    Particles,
    Physics,
    SpatialGrid,
    ObjectLayers,
    Ground,
    TrackCircuits,
    WorldCell,
    MapObjects,
    RoadTraffic,
    Actors,
    Rulers,
    Trains,
    Vehicles,
    SessionRules,
    AssetRestrictions,
    Drivers,
    DriverCommands,
    Animations,
    NavPoints,
    PerformanceOverlay,
    InterfaceObject,
    WorldObject,
    AssetSearch,
    Display2D,
    Undo,
    JunctionOverlays,
    TextLabels,
    PostProcessing,
    Count
};

const char* W2WorldMemberName(W2WorldMemberKind kind);
// Whether the world makes the part itself.
bool W2WorldMemberIsOwn(W2WorldMemberKind kind);

// The operations the world calls on its parts.
enum class W2MemberCall : uint8_t
{
    StartThread,   // coronas, physics, particles
    StopThread,    // close the queue and stop the part's command thread
    Initialise,    // ground; world sound
    SetGround,     // map objects, bound to the ground
    WireVolumes,   // volume groups and the world sound's channels
    Set3D,         // world sound, with the "3d_sound_enabled" setting (value 0 or 1)
    Clear,         // before deletion or on teardown
    RemoveAll,     // map objects and trains
    Drain,         // delayed deletions: passes until empty, at most 100
    Pass,          // delayed deletions: one pass
    ShuttingDown,  // spatial grid
    Shutdown,      // replication
    Stop,          // world sound
    Update,        // the part's per-frame update with the step
    RenderUpdate,  // ground
    CameraPass,    // actors
    LateUpdate,    // actors
    UpdateInFence, // stitched meshes, environment
    UpdateOutsideFence,
    UpdateLOD,  // culling
    UpdateTime, // culling
    VisitVisible,
    Fade,           // volume groups
    Draw,           // text labels, performance overlay
    BeginFrame,     // 2-D display
    EndFrame,       // 2-D display
    UpdateCoronas,  // coronas
    Evict,          // spline cache
    RebuildWaiting, // world cell: stretches waiting for meshes
    ReapplyDetail,  // map objects, after a change of tree detail (frame: the new level)
    SetGroupVolume, // world sound: step is the volume, frame the group
    SetNow,         // volume groups: step is the volume, set at once
    RefreshStretches, // world cell: the editor module came or went
    EditorModeChanged, // map objects: the editor module came (frame 1) or went (frame 0)
    Count
};

const char* W2MemberCallName(W2MemberCall call);

class W2WorldMember
{
public:
    virtual ~W2WorldMember() = default;
    // step: the step the operation takes (scaled or not, as the update says);
    // frame: the loop's frame value where the operation takes it.
    virtual void Call(W2MemberCall call, float step, int32_t frame) = 0;
};

class W2WorldMemberServices
{
public:
    virtual ~W2WorldMemberServices() = default;
    // Null when the part is not built: the world goes on without it.
    virtual W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState& world) = 0;
    // Told when the world makes or deletes a part of its own.
    virtual void OnOwnMember(W2WorldMemberKind, bool /*created*/, W2WorldState&) {}

    // Null uninstalls; the services must outlive every world made meanwhile.
    static void Install(W2WorldMemberServices* services);
    static W2WorldMemberServices* Get();
};

// Member services in the chain the installers build: each wraps the services
// installed before it (may be null), makes its own parts and hands every other
// part, and every note of the world's own parts, to the services it wraps.
class W2ChainedMemberServices : public W2WorldMemberServices
{
public:
    explicit W2ChainedMemberServices(W2WorldMemberServices* inner) : m_inner(inner) {}

    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState& world) override
    {
        if (W2WorldMember* own = CreateOwnMember(kind, world))
            return own;
        return m_inner ? m_inner->CreateMember(kind, world) : nullptr;
    }
    void OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world) override
    {
        if (m_inner)
            m_inner->OnOwnMember(kind, created, world);
    }

protected:
    // The part of that kind these services make; null leaves it to the inner ones.
    virtual W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world) = 0;

private:
    W2WorldMemberServices* m_inner;
};
