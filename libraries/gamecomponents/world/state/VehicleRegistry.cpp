/*
 * Keeps a world's vehicles in the order they were added and drives their frame, physics and
 * periodic work. The vector gives the update order and the set rejects duplicates, so Add, Remove
 * and Clear must change both together.
 */
#include "state/VehicleRegistry.h"

#include <algorithm>

void VehicleRegistry::Add(WorldVehicle* vehicle)
{
    if (vehicle && m_members.insert(vehicle).second)
        m_order.push_back(vehicle);
}

void VehicleRegistry::Remove(WorldVehicle* vehicle)
{
    if (m_members.erase(vehicle))
        m_order.erase(std::find(m_order.begin(), m_order.end(), vehicle));
}

void VehicleRegistry::MarkId(uint32_t id, bool marked)
{
    if (marked)
        m_markedIds.insert(id);
    else
        m_markedIds.erase(id);
}

void VehicleRegistry::Clear()
{
    m_order.clear();
    m_members.clear();
    m_markedIds.clear();
    m_owed = 0.0;
}

void VehicleRegistry::Update(float step, bool physicsPaused)
{
    // A copy: a vehicle's update may remove vehicles.
    const std::vector<WorldVehicle*> vehicles = m_order;
    for (WorldVehicle* v : vehicles)
        v->FrameUpdate(step);
    m_lastSubSteps = 0;
    if (!physicsPaused && step > 0.0f) {
        std::vector<WorldVehicle*> active;
        for (WorldVehicle* v : vehicles) {
            // Readiness comes before the disabled check, so disabled vehicles are made ready too.
            if (!v->IsReady())
                v->MakeReady();
            if (!v->IsDisabled())
                active.push_back(v);
        }
        for (WorldVehicle* v : active)
            v->PrePhysics(step);
        // Steps arrive as floats a little off their nominal value; a sub-step
        // owed to within 1/10,000 of itself is taken as owed.
        m_owed += step;
        // With nothing owed, a 0.016 s step gives 10 sub-steps and leaves 0.001 s; a following
        // 0.017 s step then gives 12.
        uint64_t subSteps = uint64_t(m_owed / kNominalSubStep + 1e-4);
        if (subSteps > kMaxSubSteps) {
            // The cap is 0.3 s of physics: a 0.5 s step runs 200 sub-steps and the rest is
            // dropped.
            subSteps = kMaxSubSteps;
            m_owed = 0.0;
        } else {
            m_owed -= double(subSteps) * kNominalSubStep;
            // The rounding tolerance can take a sub-step slightly early, leaving a tiny negative
            // remainder.
            if (m_owed < 0.0)
                m_owed = 0.0;
        }
        m_lastSubSteps = uint32_t(subSteps);
        for (uint64_t i = 0; i < subSteps; ++i) {
            // Every active vehicle finishes phase A before any starts phase B.
            for (WorldVehicle* v : active)
                v->PhysicsSubStepA(kSubStep);
            for (WorldVehicle* v : active)
                v->PhysicsSubStepB(kSubStep);
        }
        for (WorldVehicle* v : active)
            v->PostPhysics(step);
    }
    m_periodic += step;
    if (m_periodic > kPeriodicSeconds) {
        m_periodic = 0.0f;
        for (WorldVehicle* v : m_order)
            v->PeriodicTask();
    }
}
