#pragma once

#include "PFXDrivenEmitter.h"
#include "particles/PFXEmitterTwinklesSpec.h"

// An effect whose look an effect file gives: every value shaping a particle
// (rate, life, spreads, speeds, size, colour, spin, gravity, wind) is a
// curve over the effect's progress, 0 to 1, which a driving input sets.
// Particles take the curves at birth and follow the size and colour curves
// over their age.
class PFXEmitterTwinkles : public PFXDrivenEmitter
{
public:
    PFXEmitterTwinkles(PFXManager* manager, std::unique_ptr<PFXAttachment> attachment,
                       CXAutoReference<PFXEmitterTwinklesSpec> spec, SPVariableGroup* variables, uint64_t id);
    ~PFXEmitterTwinkles() override;

    uint64_t GetSpecID() const override;
    float GetMaxParticleSize() const override;
    int32_t GetEmitCount(float dt) override;
    void Emit(float dt, int32_t count, PFXChunk* chunk) override;
    void PreUpdateParticles(std::vector<PFXParticle>& particles) override;
    void IntegrateParticle(float dt, float inverseDt, float dtSquared, PFXParticle& particle, bool force) override;

    // The first system of the effect file; held so it outlives the emitter.
    CXAutoReference<PFXEmitterTwinklesSpec> spec;
    float progress = 0; // -1 once a timed effect is over
    float windFactor = 0;
};
