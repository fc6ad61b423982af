/*
 * Owns a vehicle's controls and physics core and keeps the two linked while either is replaced.
 * The core holds the momentum and a plain pointer to the controls, so each swap of the controls
 * must renew that pointer. The mass is kept both here and in the core, and the setters keep the
 * copies equal.
 */
#include "physics/TrainCarPhysics.h"

#include <cmath>

#include "controls/EngineControls.h"
#include "controls/TrainControlsBase.h"
#include "physics/TrainCarPhysicsCore.h"
#include "spec/EngineSpec.h"

TrainCarPhysics::TrainCarPhysics() = default;

TrainCarPhysics::~TrainCarPhysics()
{
    // The core points at the controls: it goes first.
    m_core.reset();
    m_controls.reset();
}

void TrainCarPhysics::SetVelocity(float v)
{
    if (m_core)
        m_core->momentum = double(v) * m_core->mass;
}

void TrainCarPhysics::AddVelocity(float dv)
{
    if (m_core)
        m_core->momentum += double(dv) * m_core->mass;
}

TrainControlsBase* TrainCarPhysics::GetTrainBase() const
{
    return m_controls ? m_controls->train : nullptr;
}

void TrainCarPhysics::SetPhysicsModel(int32_t model)
{
    if (model == m_physicsModel)
        return;
    m_physicsModel = model;
    // Read before the old core is destroyed, since the momentum lives only there.
    const double momentum = m_core ? m_core->momentum : 0.0;
    if (model == 0)
        m_core.reset();
    else if (model == 1)
        AttachCore(std::make_unique<TrainCarPhysicsDCC>(momentum));
    else if (model == 2)
        AttachCore(std::make_unique<TrainCarPhysicsRealistic>(momentum));
    // Starts the smoothed throttle at the handle's value, so a model change causes no new ramp.
    if (m_controls && m_controls->train) {
        if (auto* engine = dynamic_cast<EngineControls*>(m_controls.get()))
            engine->appliedThrottle = m_controls->train->throttle;
    }
    if (m_core)
        m_core->mass = m_mass;
}

void TrainCarPhysics::AttachCore(std::unique_ptr<TrainCarPhysicsCore> core)
{
    m_core = std::move(core);
    if (m_core) {
        m_core->controls = m_controls.get();
        m_core->owner = this;
    }
}

void TrainCarPhysics::SetMass(double m)
{
    if (m == m_mass || !(m > 0.0) || !std::isfinite(m))
        return;
    m_mass = m;
    if (m_core) {
        // Scaling the momentum keeps the speed: 40000 at mass 20000 becomes 60000 at 30000, still
        // 2 m/s.
        if (m_core->mass > 0.0)
            m_core->momentum *= m / m_core->mass;
        else
            m_core->momentum = 0.0;
        m_core->mass = m;
    }
}

bool TrainCarPhysics::SetEngineSpec(const std::shared_ptr<EngineSpec>& spec)
{
    // The same spec again leaves the controls alone, so their air and fuel are not reset.
    if (m_controls && spec && m_controls->GetSpec() && m_controls->GetSpec()->GetKUID() == spec->GetKUID())
        return true;
    if (spec) {
        if (m_controls) {
            // Controls of another family (a steam plant given a diesel spec) are made anew.
            if (!m_controls->SetSpec(spec)) {
                // The assignment below destroys the old controls, so the core must let go of them
                // first.
                if (m_core)
                    m_core->controls = nullptr;
                m_controls = spec->CreateControls(*this);
            }
        } else {
            m_controls = spec->CreateControls(*this);
        }
    } else {
        m_controls.reset();
    }
    if (m_core)
        m_core->controls = m_controls.get();
    return m_controls != nullptr;
}

void TrainCarPhysics::LoadCore(CXStream& stream, uint32_t version)
{
    if (!m_core)
        return;
    m_core->Load(stream, version);
    // The core may have loaded a mass of its own; the vehicle's copy has to follow it.
    if (m_core->mass > 0.0 && std::isfinite(m_core->mass))
        m_mass = m_core->mass;
}

void TrainCarPhysics::SaveCore(CXStream& stream, uint32_t version) const
{
    if (m_core)
        m_core->Save(stream, version);
}
