#pragma once

#include "controls/CarControls.h"

// A locomotive's controls: the car's brake equipment plus the driver's brake
// valve with its equalising and main reservoirs, the compressor governor
// (cut-in 130 psi, cut-out 140 psi gauge), the independent brake and the
// traction of the power tables.
class EngineControls : public CarControls
{
public:
    using CarControls::CarControls;

    void Update(float dt) override;
    bool SetSpec(const std::shared_ptr<EngineSpec>& spec) override;
    void Save(CXStream& stream, uint32_t version) const override;
    void Load(CXStream& stream, uint32_t version) override;
    void ApplyTraction(float dt, TrainCarPhysicsCore& core) override;
    void UpdateRunningGear(TrainCarPhysics& physics) override;
    double GetResistanceAtMaxSpeed() override;

    FixedPneumatic compressor;
    FixedPneumatic exhauster;
    Pneumatic mainReservoir;
    Pneumatic equaliser;
    float brakeValveActivity = 0.0f;
    double fuel = 0.0;
    double tractionImpulse = 0.0;
    double averageForce = 0.0;
    double tractionCurrent = 0.0;
    double averageCurrent = 0.0;
    float lastStep = 0.1f;
    float appliedThrottle = 0.0f;
    double mainReservoirFlow = 0.0;
    uint8_t compressorRunning = 0;
    uint8_t brokenThrottle = 0;
    uint8_t brokenReverser = 0;
    uint8_t brokenBrakes = 0;
    float compressorEfficiency = 1.0f;
    uint8_t reservedByte = 0;

protected:
    // Resizes and charges every volume from the spec (steam controls reuse it).
    void ApplySpecVolumes(const EngineSpec& spec);
};
