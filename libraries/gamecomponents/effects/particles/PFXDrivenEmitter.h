#pragma once

#include "PFXEmitter.h"
#include "variables/SPVariable.h"

// An emitter whose effect follows a driving input: its own age, the
// environment's time of day or a value its owner publishes, with a rate the
// owner may scale; it stays silent in a tunnel while particles cannot
// collide with the world.
class PFXDrivenEmitter : public PFXEmitter
{
public:
    using PFXEmitter::PFXEmitter;

    SPVariable input;
    SPVariable rateScale{1};
    SPVariable tunnel;

protected:
    enum class Source
    {
        Bound, // the input variable
        Age,
        TimeOfDay,
    };
    float Input() const;
    bool SilentInTunnel() const;
    void BindTunnel(SPVariableGroup* variables);

    Source m_source = Source::Bound;
};
