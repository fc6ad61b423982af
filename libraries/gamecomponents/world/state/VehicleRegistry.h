#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

class W2WorldState;

// What the registry drives of a vehicle (the vehicles belong to their own
// subsystem). The physics runs in fixed sub-steps between the pre- and
// post-physics phases, which get the whole frame step.
class WorldVehicle
{
public:
    virtual ~WorldVehicle() = default;
    virtual void FrameUpdate(float step) = 0;
    virtual bool IsReady() const = 0;
    virtual void MakeReady() = 0;
    virtual bool IsDisabled() const = 0;
    virtual void PrePhysics(float step) = 0;
    virtual void PhysicsSubStepA(float subStep) = 0;
    virtual void PhysicsSubStepB(float subStep) = 0;
    virtual void PostPhysics(float step) = 0;
    virtual void PeriodicTask() = 0;
};

// The vehicles of one world and their physics sub-stepping. World thread only.
//
// Physics time is carried between frames: the sub-steps of a frame are the
// whole 1.5 ms steps in the time owed so far, so it does not run slow at any
// frame rate; at most kMaxSubSteps run in one frame and time owed beyond them
// is dropped, so a long frame cannot stall the world.
class VehicleRegistry
{
public:
    static constexpr float kSubStep = 0.0015f;
    static constexpr double kNominalSubStep = 0.0015;
    static constexpr uint32_t kMaxSubSteps = 200;
    static constexpr float kPeriodicSeconds = 60.0f;

    explicit VehicleRegistry(W2WorldState* world) : m_world(world) {}

    void Add(WorldVehicle* vehicle);
    void Remove(WorldVehicle* vehicle);
    void MarkId(uint32_t id, bool marked);
    bool HasId(uint32_t id) const { return m_markedIds.count(id) != 0; }
    void Clear();
    // physicsPaused: the train list's physics-paused flag.
    void Update(float step, bool physicsPaused = false);

    const std::vector<WorldVehicle*>& Vehicles() const { return m_order; }
    W2WorldState* GetWorld() const { return m_world; }
    size_t Count() const { return m_order.size(); }
    // Sub-steps run by the last Update, and physics time still owed.
    uint32_t LastSubSteps() const { return m_lastSubSteps; }
    double OwedPhysicsTime() const { return m_owed; }

private:
    W2WorldState* m_world;
    std::vector<WorldVehicle*> m_order;
    std::set<WorldVehicle*> m_members;
    std::set<uint32_t> m_markedIds;
    float m_periodic = 0.0f;
    double m_owed = 0.0;
    uint32_t m_lastSubSteps = 0;
};
