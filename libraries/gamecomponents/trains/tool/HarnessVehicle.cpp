#include "HarnessVehicle.h"

#include <algorithm>
#include <cmath>

#include "physics/TrainCarPhysicsCore.h"

HarnessVehicle::HarnessVehicle(std::string name, double mass, bool engine, float frontLength, float rearLength)
    : m_name(std::move(name)), m_specMass(mass), m_engine(engine), m_frontLength(frontLength), m_rearLength(rearLength)
{
    InitMass(mass);
}

HarnessVehicle::~HarnessVehicle()
{
    Uncouple();
    SetTrain(nullptr);
}

float HarnessVehicle::GetCouplingGap(const TrainVehicle* other) const
{
    return GetCoupledEnd(other) != 0 ? m_couplerGap : 0.0f;
}

WorldCoordinate HarnessVehicle::GetOwnPosition() const
{
    WorldCoordinate p;
    p.x = float(m_distance);
    p.z = float(m_distance * m_gradient);
    return p;
}

WorldCoordinate HarnessVehicle::GetFrontEndPosition() const
{
    WorldCoordinate p = GetOwnPosition();
    // The track runs along +x; a vehicle turned in its train has its front end behind.
    const float sign = IsReversedInTrain() ? -1.0f : 1.0f;
    p.x += sign * m_frontLength;
    return p;
}

WorldCoordinate HarnessVehicle::GetRearEndPosition() const
{
    WorldCoordinate p = GetOwnPosition();
    const float sign = IsReversedInTrain() ? -1.0f : 1.0f;
    p.x -= sign * m_rearLength;
    return p;
}

float HarnessVehicle::TakeLoad(const char* product, float amount)
{
    if (!(amount > 0.0f) || !IsSteam() || !GetTrain())
        return 0.0f;
    const auto it = m_loads.find(product);
    if (it == m_loads.end())
        return 0.0f;
    const int64_t wanted = std::max<int64_t>(1, int64_t(amount));
    const int64_t taken = std::min(wanted, it->second);
    it->second -= taken;
    return float(taken);
}

int64_t HarnessVehicle::GetLoad(const std::string& product) const
{
    const auto it = m_loads.find(product);
    return it == m_loads.end() ? 0 : it->second;
}

void HarnessVehicle::SetSafetyValveSound(bool on)
{
    if (on)
        ++m_safetyValveOpenings;
}

void HarnessVehicle::UpdateMass()
{
    const TrainCarPhysicsCore* core = GetCore();
    double extra = core ? const_cast<TrainCarPhysicsCore*>(core)->GetExtraMass() : 0.0;
    if (!std::isfinite(extra) || extra < 0.0)
        extra = 0.0;
    SetMass(m_specMass + extra);
}

void HarnessVehicle::Couple(HarnessVehicle& a, int32_t endOfA, HarnessVehicle& b, int32_t endOfB)
{
    (endOfA == 1 ? a.m_front : a.m_rear) = &b;
    (endOfB == 1 ? b.m_front : b.m_rear) = &a;
}

void HarnessVehicle::Uncouple()
{
    for (HarnessVehicle** mine : {&m_front, &m_rear}) {
        if (HarnessVehicle* other = *mine) {
            if (other->m_front == this)
                other->m_front = nullptr;
            if (other->m_rear == this)
                other->m_rear = nullptr;
            *mine = nullptr;
        }
    }
}

bool HarnessWorld::CallScriptBool(TrainControls&, const char* signature, bool& result)
{
    scriptCalls.push_back(signature);
    const auto it = scriptAnswers.find(signature);
    if (it == scriptAnswers.end())
        return false;
    result = it->second;
    return true;
}
