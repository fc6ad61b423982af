/*
 * Reads the value that drives an effect: the emitter's own age, the world's time of day (0 without
 * a manager) or, after the switch, the bound variable.
 */
#include "PFXDrivenEmitter.h"

#include "PFXManager.h"

float PFXDrivenEmitter::Input() const
{
    switch (m_source) {
    case Source::Age:
        return ownTime;
    case Source::TimeOfDay:
        return manager ? manager->GetWorld().GetTimeOfDay() : 0;
    case Source::Bound:
        break;
    }
    return input.Get();
}

bool PFXDrivenEmitter::SilentInTunnel() const
{
    return manager && !manager->HasPhysicsParticles() && tunnel.Get() > 0;
}

void PFXDrivenEmitter::BindTunnel(SPVariableGroup* variables)
{
    if (variables)
        variables->Bind(tunnel, "tunnel");
}
