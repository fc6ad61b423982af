#pragma once

#include <cstdint>
#include <memory>

class CarControls;
class CXStream;
class EngineSpec;
class TrainCarPhysicsCore;
class TrainControlsBase;
class ValueChannelTable;

// The physics side of one rail vehicle: the interface through which its controls
// and its physics core ask the vehicle about its surroundings (the vehicle
// overrides slots 3 to 21), and the owner of the car's controls and of its core.
// The train chooses the model (1 the simple decoder-like model, 2 the realistic
// one) for all its cars; changing it carries the momentum over to the new core.
class TrainCarPhysics
{
public:
    TrainCarPhysics();
    virtual ~TrainCarPhysics();
    TrainCarPhysics(const TrainCarPhysics&) = delete;
    TrainCarPhysics& operator=(const TrainCarPhysics&) = delete;

    virtual void SetVelocity(float v);
    virtual void AddVelocity(float dv);
    // Rise over run under the vehicle (0.01 is 1 %).
    virtual double GetGradient() { return 0.0; }
    virtual double GetCurveDegree(int32_t /*direction*/) { return 0.0; }
    virtual bool IsUnpowered() { return false; }
    virtual double GetMaximumTractiveEffort() { return 0.0; }
    virtual double GetTractionMultiplier() { return 0.0; }
    virtual double GetSandingTractionMultiplier() { return 0.0; }
    virtual double GetWheelslipTractionMultiplier() { return 0.0; }
    virtual double GetWheelslipMomentumMultiplier() { return 0.0; }
    // Units taken from the vehicle's loads; 0 when none.
    virtual float TakeLoad(const char* /*product*/, float /*amount*/) { return 0.0f; }
    virtual bool IsDerailed() { return false; }
    virtual float GetDrivingWheelDiameter() { return 0.0f; }
    virtual void AnimateDrivingWheels(float /*angle*/, float /*rate*/) {}
    virtual void SetSafetyValveSound(bool /*on*/) {}
    virtual void SetSecondSafetyValveSound(bool /*on*/) {}
    virtual bool GetAutomaticFiremanState() { return false; }
    virtual bool IsUnderUserControl() { return false; }
    virtual int32_t GetTrainLocomotiveCount() { return 0; }
    virtual bool IsTrainStopped() { return false; }
    virtual ValueChannelTable* GetValueChannels() { return nullptr; }

    // 0 none, 1 simple, 2 realistic; other values are only stored.
    void SetPhysicsModel(int32_t model);
    void AttachCore(std::unique_ptr<TrainCarPhysicsCore> core);
    // Ignored for m <= 0 (or NaN); keeps the velocity.
    void SetMass(double m);
    // Controls for the spec (null destroys them); true when controls exist.
    bool SetEngineSpec(const std::shared_ptr<EngineSpec>& spec);
    void LoadCore(CXStream& stream, uint32_t version);
    void SaveCore(CXStream& stream, uint32_t version) const;

    CarControls* GetControls() const { return m_controls.get(); }
    TrainCarPhysicsCore* GetCore() const { return m_core.get(); }
    int32_t GetPhysicsModel() const { return m_physicsModel; }
    double GetMass() const { return m_mass; }
    bool IsSteam() const { return m_steam != 0; }
    void SetSteam(bool steam) { m_steam = steam ? 1 : 0; }
    // The train the car's controls belong to (null when in no train).
    TrainControlsBase* GetTrainBase() const;

protected:
    // The vehicle's own mass when it is built.
    void InitMass(double mass) { m_mass = mass; }

private:
    std::unique_ptr<CarControls> m_controls;
    std::unique_ptr<TrainCarPhysicsCore> m_core;
    int32_t m_physicsModel = 0;
    double m_mass = 0.0;
    uint8_t m_steam = 0;
};
