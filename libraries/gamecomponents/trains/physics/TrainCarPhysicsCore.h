#pragma once

#include <cstdint>

class CarControls;
class CXStream;
class TrainCarPhysics;

// The momentum and mass of one car and the integration of one time step's forces.
// Velocity is always momentum / mass. Resistances use the Davis formula in
// imperial units; every divisor (mass, axle count, step length) is guarded, so a
// car without mass or a step of 0 s leaves the momentum finite.
class TrainCarPhysicsCore
{
public:
    explicit TrainCarPhysicsCore(double momentum = 0.0) : momentum(momentum) {}
    virtual ~TrainCarPhysicsCore() = default;

    virtual void ApplyGravity(float /*dt*/, double /*grade*/) {}
    virtual void Drive(float /*dt*/) {}
    virtual double ComputeRollingResistance() { return 0.0; }
    virtual void ApplyRollingResistance(double /*dt*/) {}
    virtual void ApplyTractiveImpulse(float /*dt*/, double /*impulse*/) {}
    // Running resistance with the grade (N).
    virtual double ComputeTotalResistance();
    // Sets tractiveForce to the demand within adhesion; returns the limit.
    virtual double ComputeTractiveForce(float dt);
    virtual double GetExtraMass() { return 0.0; }
    virtual double GetAdhesionLimit();
    virtual void Save(CXStream& stream, uint32_t version) const;
    virtual void Load(CXStream& stream, uint32_t version);
    virtual bool IsDCC() const { return false; }

    void SetMovedMomentum(double moved, double dt);
    void DecayMomentum(float k);
    double GetVelocity() const { return mass > 0.0 ? momentum / mass : 0.0; }

    CarControls* controls = nullptr;
    TrainCarPhysics* owner = nullptr;
    double momentum = 0.0;
    uint8_t slipping = 0;
    float slipRecovery = 0.0f;
    double mass = 100000.0;
    double tractiveForce = 0.0;
    double currentForce = 0.0;
    double appliedForce = 0.0;
    double excessForce = 0.0;
    double resistanceLbf = 0.0;
    double brakeDragLbf = 0.0;
    uint8_t slipFrozen = 0;
    double resistanceForce = 0.0;

protected:
    // The Davis terms shared by the cores: W short tons, V mph, k the curve factor.
    struct Davis
    {
        double W = 0, V = 0, n = 0, A = 0, b = 0, C = 0, D = 0, k = 1;
    };
    Davis DavisTerms() const;
    double Grade() const;
};

// The simple model: the throttle sets a target speed that the car approaches
// within the spec's acceleration and deceleration limits.
class TrainCarPhysicsDCC : public TrainCarPhysicsCore
{
public:
    explicit TrainCarPhysicsDCC(double momentum = 0.0) : TrainCarPhysicsCore(momentum), lastMomentum(momentum) {}

    void ApplyGravity(float dt, double grade) override;
    void Drive(float dt) override;
    double ComputeRollingResistance() override;
    void ApplyRollingResistance(double dt) override;
    void ApplyTractiveImpulse(float dt, double impulse) override;
    void Save(CXStream& stream, uint32_t version) const override;
    void Load(CXStream& stream, uint32_t version) override;
    bool IsDCC() const override { return true; }

    double lastMomentum = 0.0;
    double rollingResistance = 0.0;
    double loadFactor = 0.0;
};

// The realistic model: the engine's tractive force, limited by adhesion, with
// wheel slip and brake drag.
class TrainCarPhysicsRealistic : public TrainCarPhysicsCore
{
public:
    using TrainCarPhysicsCore::TrainCarPhysicsCore;

    void ApplyGravity(float dt, double grade) override;
    void Drive(float dt) override;
    double ComputeRollingResistance() override;
    void ApplyRollingResistance(double dt) override;
    void ApplyTractiveImpulse(float dt, double impulse) override;
    double GetExtraMass() override;
    void Save(CXStream& stream, uint32_t version) const override;
    void Load(CXStream& stream, uint32_t version) override;
};
