#pragma once

#include "state/W2WorldMembers.h"

#include <memory>

class StitchedMeshWorld;
class TrackBridgeGroundHoles;
class TrackMeshSpecServices;
class W2RenderWorld;
class W2WorldState;
class WorldCel;

// A world's track meshes as a part of it: the world's stitched-mesh part,
// made before the track cell and deleted after it, holds the mesh services
// the cell builds its stretches' and bridges' meshes with (over the world's
// ground, for tunnel holes and the loaded test). The services go to the cell
// once the world's parts are made when the world has a scene to show the
// meshes in (else when its owner attaches them); the world's clear takes
// them from the cell again, so every mesh goes while they are there. The
// per-frame update moves the services' clock.
//
// A world with a scene stitches its track meshes into the render client's
// stitched-mesh world: attached, the part makes the world's render world
// (its scene; its origin stays at cell (0, 0)), whose StitchedMeshWorld
// takes the cell's stitched requests through a StitchedMeshWorldSink (the
// cell's TrackMeshWorld, unless one is registered for it already) and shows
// its buffers as nodes of that scene. The world's ground draws there too:
// unless its host has a draw sink already, the render world gives it a
// GroundStitchedDraw over the same sink, so the ground's passes and walls
// become buffers of that scene as well. Detached (the world's clear or
// end), the meshes go first, then the ground's sections (cleared, their
// passes withdrawn) and its draw sink, then the stitched world, every buffer
// with it. Its per-frame update runs the
// meshes' detail choice and the stitched world's in-fence update.
//
// World thread only.
class TrackMeshWorldMember final : public W2WorldMember
{
public:
    explicit TrackMeshWorldMember(W2WorldState& world);
    ~TrackMeshWorldMember() override;

    void Call(W2MemberCall call, float step, int32_t frame) override;

    // The world's cell builds with these services unless it has services of
    // its own; true when it builds with these.
    bool AttachToCel();
    TrackMeshSpecServices* GetServices() const { return m_services.get(); }
    // The world's render world and its stitched-mesh world while attached
    // in a world with a scene; null otherwise.
    W2RenderWorld* GetRenderWorld() const;
    StitchedMeshWorld* GetStitchedMeshWorld() const;

    static TrackMeshWorldMember* Find(const W2WorldState& world);

private:
    class RenderWorld;
    void Detach();

    W2WorldState& m_world;
    std::unique_ptr<RenderWorld> m_render;
    std::unique_ptr<TrackBridgeGroundHoles> m_holes;
    std::unique_ptr<TrackMeshSpecServices> m_services;
    WorldCel* m_cel = nullptr;
    double m_time = 0.0;
};

// Makes every world's track-mesh part (unless the services wrapped make
// one) and, in a world with a scene, hands the world's cell its services once
// the world's own parts are made; every other part goes to the services
// wrapped.
class TrackMeshWorldMembers final : public W2WorldMemberServices
{
public:
    explicit TrackMeshWorldMembers(W2WorldMemberServices* inner) : m_inner(inner) {}
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState& world) override;
    void OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world) override;

    // Wraps the installed services once for the process.
    static void InstallForProgram();

private:
    W2WorldMemberServices* m_inner;
};
