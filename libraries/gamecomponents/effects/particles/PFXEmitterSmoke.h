#pragma once

#include "PFXDrivenEmitter.h"
#include "particles/PFXEmitterSpec.h"

#include <cstdint>

// Smoke, steam and puffs of vehicles and scenery, as a shared smoke spec
// describes them: a keyframe picked by a driving input (the emitter's age,
// the time of day, an animation cycle, a speed or a named value the owner
// publishes) gives the rate, speed, life, sizes, colours and the steam
// physics that pushes overlapping particles apart.
class PFXEmitterSmoke : public PFXDrivenEmitter
{
public:
    // Variables are bound by the spec's mode in the owner's group (null: the
    // input follows the emitter's age).
    PFXEmitterSmoke(PFXManager* manager, std::unique_ptr<PFXAttachment> attachment,
                    CXAutoReference<PFXEmitterSmokeSpec> spec, SPVariableGroup* variables, uint64_t id);
    ~PFXEmitterSmoke() override;

    uint64_t GetSpecID() const override;
    float GetMaxParticleSize() const override;
    int32_t GetEmitCount(float dt) override;
    void Emit(float dt, int32_t count, PFXChunk* chunk) override;
    void PreUpdateParticles(std::vector<PFXParticle>& particles) override;
    void IntegrateParticle(float dt, float inverseDt, float dtSquared, PFXParticle& particle, bool force) override;

    float cone[3] = {0.2f, 0.2f, 1.0f};
    float maxRate = 20;
    float minRate = 0;
    // The spec is shared and only read; held so it outlives its emitters.
    CXAutoReference<PFXEmitterSmokeSpec> spec;
    uint32_t keyIndex = 0;
    float keyFraction = 0;
    float lastCycle = 0;
};
