#pragma once

#include "geo/GlobalCoordinates.h"
#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "spatial/SpatialRect.h"
#include "state/W2WorldMembers.h"

#include <functional>

class W2WorldState;

// The ground as a part of a world: made on the world thread by the member
// services for W2WorldMemberKind::Ground, it owns the world's Ground and is
// its host. Calls the ground posts for the world thread run at the start of
// the member's per-frame update; background work goes to the process's
// worker.
class GroundWorldMember final : public W2WorldMember
{
public:
    GroundWorldMember();
    // The ground of this world: its sections and their areas are shown by the
    // world's spatial hierarchy.
    explicit GroundWorldMember(W2WorldState& world);
    ~GroundWorldMember() override;

    // Initialise: a new empty ground; Update: the posted calls, then the
    // loaded sections' update and idle unloading; Clear: no sections.
    void Call(W2MemberCall call, float step, int32_t frame) override;

    Ground& GetGround() { return m_ground; }
    GroundWorkerHost& Host() { return m_host; }
    // The world's geographic origin, which its route's configuration carries.
    GlobalCoordinates& WorldOrigin() { return m_origin; }

    // Whether the ground under a grid rectangle of the world is loaded, for
    // objects that wait for it before they show (true for a world without a
    // ground part). The world's ground outlives its objects.
    static std::function<bool(const SpatialRect&)> GroundLoadedTest(const W2WorldState& world);

    // The ground of a world, or null when the world has no ground part.
    static Ground* FindGround(const W2WorldState& world);
    static GroundWorldMember* Find(const W2WorldState& world);

private:
    // The host of a world's ground: its view is the world's (its focus, the
    // way the focus looks, the render origin's cell), so the areas choose
    // their detail by the camera's distance; without a world, the default.
    // Asked on the world's thread only, as the ground's updates are.
    class WorldHost final : public GroundWorkerHost
    {
    public:
        explicit WorldHost(W2WorldState* world) : m_world(world) {}
        GroundViewState ViewState() const override;

    private:
        W2WorldState* const m_world;
    };

    WorldHost m_host; // outlives the ground
    Ground m_ground{m_host};
    GlobalCoordinates m_origin;
};
