#include "world/VehicleEffects.h"

#include "renderables/W2AttachmentPoint.h"
#include "specs/MOVehicleAssetSpec.h"
#include "vehicle/MOVehicle.h"

#include <cmath>

VehicleEffects::VehicleEffects(MOVehicle& vehicle) : m_vehicle(vehicle) {}

VehicleEffects::~VehicleEffects()
{
    Stop();
}

size_t VehicleEffects::Start(PFXManager& manager, W2RenderWorld* world, W2AttachmentPoint& attachment)
{
    Stop();
    const std::vector<uint64_t>& specs = m_vehicle.Spec().GetEffectSpecIds();
    if (specs.empty())
        return 0;
    // A new group a start: the manager's thread may still hold the last.
    auto variables = std::make_shared<SPVariableGroup>();
    variables->Bind(m_velocity, "velocity");
    variables->Bind(m_load, "load");
    variables->Bind(m_cycle, "cycle");
    variables->Bind(m_cycleSpeed, "cyclespeed");
    variables->Bind(m_cycleSpeed2, "cyclespeed2");
    Update();
    const auto findPoint = [&attachment](const Zel::PString& name) {
        W2AttachmentPoint* point = attachment.FindChild(name);
        return point ? point : attachment.FindChildBySuffix(name.TextOrEmpty());
    };
    return m_emitters.Start(manager, world, specs, attachment, findPoint, std::move(variables),
                            uint64_t(m_vehicle.GetVehicleId()));
}

void VehicleEffects::Stop()
{
    m_emitters.Stop();
}

void VehicleEffects::Update()
{
    const float speed = std::fabs(m_vehicle.GetVelocity());
    m_velocity.Set(std::isfinite(speed) ? speed : 0.0f);
}
