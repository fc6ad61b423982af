/*
 * Moves one car by changing its momentum, with two interchangeable models over a shared base. In a
 * locomotive's step, gravity acts first, then resistance is computed, Drive applies traction, and
 * resistance is taken off last. The simple model steers the momentum towards a target set by the
 * throttle, within acceleration limits. The realistic model lets the controls compute an impulse
 * and cuts it to the available grip. Forces are worked out in lbf, short tons and mph and then
 * converted to metric for the momentum.
 */
#include "physics/TrainCarPhysicsCore.h"

#include <cmath>

#include "controls/BrakeUnits.h"
#include "controls/EngineControls.h"
#include "controls/TrainControlsBase.h"
#include "physics/TrainCarPhysics.h"
#include "spec/EngineSpec.h"
#include "streams/CXStream.h"

namespace {

// lbf per short ton to mph per second.
constexpr double kLbfPerTonToMphPerSecond = 91.2;

// Returns the value unchecked; callers test it for NaN and infinity and choose their own fallback.
float ReadCoreF32(CXStream& stream)
{
    float value = 0.0f;
    StreamReadFloat(stream, value);
    return value;
}

uint8_t ReadU8(CXStream& stream)
{
    uint8_t value = 0;
    if (stream.ReadBytes(&value, 1) != 1)
        value = 0;
    return value;
}

double Sign(double x)
{
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
}

// Gives null for controls that are not an engine's, and for null controls, so callers must test
// the result.
EngineControls* Engine(CarControls* controls)
{
    return dynamic_cast<EngineControls*>(controls);
}

} // namespace

// Gathers the inputs of the resistance formula: weight in short tons, speed in mph without sign,
// and the spec's coefficients. Without a spec those keep the defaults of Davis. The curve factor
// drops from 1.0 to 0.8 above 2 mph.
TrainCarPhysicsCore::Davis TrainCarPhysicsCore::DavisTerms() const
{
    Davis d;
    d.W = KgToShortTons(mass);
    d.V = double(float(std::fabs(GetVelocity()))) * 2.237;
    if (controls && controls->GetSpec()) {
        const EngineSpec::Motor& m = controls->GetSpec()->motor;
        d.n = m.axleCount;
        d.A = m.surfaceArea;
        d.b = m.movingFrictionCoefficient;
        d.C = m.airDragCoefficient;
    }
    d.D = owner ? owner->GetCurveDegree(0) : 0.0;
    d.k = d.V > 2.0 ? 0.8 : 1.0;
    return d;
}

// Grade in percent as the controls see it: a gradient of 0.01 gives 1, or -1 when the controls are
// reversed.
double TrainCarPhysicsCore::Grade() const
{
    const double dir = controls && controls->reversed ? -1.0 : 1.0;
    return (owner ? owner->GetGradient() : 0.0) * dir * 100.0;
}

// Includes the grade, unlike the ComputeRollingResistance methods, whose models get it through
// ApplyGravity.
double TrainCarPhysicsCore::ComputeTotalResistance()
{
    const Davis d = DavisTerms();
    if (!(d.W > 0.0)) {
        // No mass, no resistance (the formula divides by the weight).
        resistanceLbf = 0.0;
        resistanceForce = 0.0;
        return 0.0;
    }
    // An axle count of 0 drops the journal term instead of dividing by it.
    const double journal = d.n > 0.0 ? 29.0 / (d.W / d.n) : 0.0;
    const double R = (journal + 1.3 + d.b * d.V + 20.0 * Grade() + d.k * d.D) * d.W + d.C * d.A * d.V * d.V;
    resistanceLbf = R;
    // Pounds per ton become mph per second, then m/s², then newtons. With R = 912 and W = 10 that
    // is 91.2 lbf per ton, 1 mph per second, about 0.447 m/s², and over 9072 kg about 4055 N.
    resistanceForce = MphToMs(R / d.W / kLbfPerTonToMphPerSecond) * mass;
    return resistanceForce;
}

// Grip is 0.23 of the weight, less the grade's share: 100,000 kg on a 2 % grade gives about
// 221,000 N. Uphill and downhill count alike.
double TrainCarPhysicsCore::GetAdhesionLimit()
{
    return (1.0 - std::fabs(Grade()) / 100.0) * mass * 0.23 * 9.81;
}

// Returns the adhesion limit, not the force; the capped force is left in tractiveForce.
double TrainCarPhysicsCore::ComputeTractiveForce(float dt)
{
    const double demand = controls ? controls->GetTractiveEffortDemand(dt, this) : 0.0;
    const double limit = GetAdhesionLimit();
    tractiveForce = std::fmin(demand, limit);
    return limit;
}

void TrainCarPhysicsCore::SetMovedMomentum(double moved, double dt)
{
    // A NaN or infinite result is dropped whole: the momentum stays and the controls are not told.
    if (!std::isfinite(moved))
        return;
    momentum = moved;
    if (controls)
        controls->OnMovedMomentum(moved, dt);
}

void TrainCarPhysicsCore::DecayMomentum(float k)
{
    // Below 1 m/s the car is stopped outright, because repeated scaling would never reach zero.
    // Otherwise k = 2 leaves 0.64 of the momentum.
    if (std::fabs(float(GetVelocity())) < 1.0f)
        momentum = 0.0;
    else
        momentum *= std::pow(0.8, double(k));
}

void TrainCarPhysicsCore::Save(CXStream& stream, uint32_t version) const
{
    StreamWriteFloat(stream, float(momentum));
    stream.WriteByte(slipping ? 1 : 0);
    if (version >= 11)
        StreamWriteFloat(stream, float(mass));
    // The controls' block sits between the base fields and those a derived model appends, so Load
    // needs controls of the same kind in place to stay aligned.
    if (controls)
        controls->Save(stream, version);
}

void TrainCarPhysicsCore::Load(CXStream& stream, uint32_t version)
{
    const float m = ReadCoreF32(stream);
    momentum = std::isfinite(m) ? m : 0.0;
    slipping = ReadU8(stream) ? 1 : 0;
    if (version >= 11) {
        const float stored = ReadCoreF32(stream);
        // A damaged mass keeps the car's own.
        if (stored > 0.0f && std::isfinite(stored))
            mass = stored;
    }
    if (controls)
        controls->Load(stream, version);
}

// --- the simple model ---

void TrainCarPhysicsDCC::ApplyGravity(float dt, double grade)
{
    EngineControls* engine = Engine(controls);
    const float throttle = engine ? engine->appliedThrottle : 0.0f;
    // A stopped train with locomotives is held on the grade.
    if (owner && owner->GetTrainLocomotiveCount() > 0 && owner->IsTrainStopped() && std::fabs(throttle) < 0.01f)
        return;
    momentum -= double(dt) * grade * mass * 9.8;
}

double TrainCarPhysicsDCC::ComputeRollingResistance()
{
    // Leaves early because the conversion below divides by the weight.
    if (mass <= 0.0)
        return mass;
    const Davis d = DavisTerms();
    const double R = 29.0 * d.n + 1.3 * d.W + d.b * d.W * d.V + d.C * d.A * d.V * d.V + d.k * d.W * d.D;
    rollingResistance = MphToMs(R / d.W / kLbfPerTonToMphPerSecond) * mass;
    return rollingResistance;
}

void TrainCarPhysicsDCC::ApplyRollingResistance(double dt)
{
    const double F = dt * rollingResistance;
    // Resistance may bring the momentum to zero but never past it, in either direction.
    if (momentum > 0.0)
        momentum = momentum - F > 0.0 ? momentum - F : 0.0;
    else if (momentum < 0.0)
        momentum = momentum + F < 0.0 ? momentum + F : 0.0;
    // Marks where this step ended, so the next Drive can tell what gravity and other outside
    // pushes have added since.
    lastMomentum = momentum;
}

void TrainCarPhysicsDCC::ApplyTractiveImpulse(float, double impulse)
{
    if (std::isfinite(impulse))
        momentum += impulse;
}

// Moves the momentum from its last value towards a target, by no more than the spec's rates allow
// in this step. Outside pushes are not added directly; they only weaken those rates through
// loadFactor.
void TrainCarPhysicsDCC::Drive(float dt)
{
    // Without mass or time there is no rate to limit (and nothing to divide by).
    if (!(mass > 0.0) || !(dt > 0.0f))
        return;
    slipping = 0;
    EngineControls* engine = Engine(controls);
    const bool handBrake = controls && controls->handBrake;
    // An unpowered car without its hand brake set keeps the momentum it has, gravity included.
    if (!handBrake && owner && owner->IsUnpowered())
        return;
    const double step = dt;
    // The rate of outside change must be measured before the next line puts the momentum back.
    const double r = (momentum - lastMomentum) / step;
    momentum = lastMomentum;

    const EngineSpec* spec = controls ? controls->GetSpec().get() : nullptr;
    const double maxspeed = spec ? spec->motor.maxspeed : 0.0;
    const double maxAccel = spec ? spec->motor.maxAccel : 0.0;
    const double maxDecel = spec ? spec->motor.maxDecel : 0.0;
    const double throttle = engine ? engine->appliedThrottle : 0.0;
    // The target speed grows with the square of the throttle: half throttle asks for a quarter of
    // maxspeed.
    double u = throttle * throttle * mass * maxspeed;
    const double f = std::pow(0.9, step);
    double B = maxAccel / mass * 4.448;
    double w = maxDecel / mass * 4.448;

    // The reverser sets the target's sign: neutral makes it zero, 2 keeps it positive and the
    // remaining case negates it.
    const int32_t reverser = controls ? GetEffectiveReverser(*controls) : 1;
    if (reverser == 1) {
        momentum = std::fabs(momentum) > mass ? momentum * f : 0.0;
        u = 0.0;
    } else if (reverser == 2) {
        if (momentum < -mass)
            momentum *= f;
        else if (momentum < 0.0)
            momentum = 0.0;
    } else {
        if (momentum > mass)
            momentum *= f;
        else if (momentum > 0.0)
            momentum = 0.0;
        u = -u;
    }

    // Smoothed with a fifth of the new load. From 1, with r / mass = 2, it becomes 0.2 * 8 + 0.8 =
    // 2.4.
    loadFactor = 0.2 * (4.0 * r / mass) + 0.8 * loadFactor;
    // A magnitude of at least 1 means that dividing by it can only lower a rate, and never divides
    // by zero.
    if (std::fabs(loadFactor) < 1.0)
        loadFactor = loadFactor < 0.0 ? -1.0 : 1.0;

    const double e = lastMomentum;
    const double v = loadFactor;
    // A load pushing along the travel weakens the braking rate w; one holding the train back
    // weakens the acceleration rate B. The minus signs keep both rates positive when v is
    // negative.
    if (u < 0.0) {
        if (e > 0.0 && v > 0.0)
            w = w / v;
        if (e <= 0.0 && v < 0.0)
            w = -w / v;
        if (e <= 0.0 && v >= 0.0)
            B = B / v;
    } else {
        if (e > 0.0 && v > 0.0)
            w = w / v;
        if (e > 0.0 && v <= 0.0)
            B = -B / v;
        if (e <= 0.0 && v < 0.0)
            w = -w / v;
    }

    momentum = u;
    const double d = u - e;

    // Without a user at the controls the train brake is worked from here. It goes on when the
    // speed is more than 2.235 m/s over the target, when the target lies the other way, or when it
    // is at most about 0.2 m/s.
    if (owner && !owner->IsUnderUserControl()) {
        if (TrainControlsBase* train = controls ? controls->train : nullptr) {
            // From rest there is no direction to oppose: only a zero target brakes.
            const bool opposite = e != 0.0 ? (u * e <= 0.0) : (u == 0.0);
            if (std::fabs(e) - 2.235 * mass > std::fabs(u) || opposite ||
                std::fabs(float(u / mass)) <= 0.20000000298f) {
                train->SetTrainBrakes(2.0f);
            } else {
                train->SetTrainBrakes(0.0f);
                // With the brakes released, slowing down uses the full rate again, without the
                // load's reduction.
                if (std::fabs(e) > std::fabs(u))
                    w = maxDecel / mass * 4.448;
            }
        }
    }

    // At or near rest there is no travel to tell speeding up from slowing down, so B limits both
    // directions.
    if (std::fabs(float(e)) < 0.10000000149f) {
        const double F = step * B * mass;
        if (d > F)
            momentum = e + F;
        else if (d < -F)
            momentum = e - F;
    }
    // For e = 5000, a target of 10000, mass 1000, B = 0.5 and a step of 0.1, the gain is held to
    // 50, giving 5050.
    if (e > 0.0) {
        if (d > step * B * mass)
            momentum = e + step * B * mass;
        else if (d < -step * w * mass)
            momentum = e - step * w * mass;
    } else if (e < 0.0) {
        if (d < -step * B * mass)
            momentum = e - step * B * mass;
        else if (d > step * w * mass)
            momentum = e + step * w * mass;
    }

    if (engine) {
        if (reverser == 0 && d < 0.0)
            engine->tractionImpulse -= d;
        else if (reverser == 2 && d > 0.0)
            engine->tractionImpulse += d;
    }
    lastMomentum = momentum;
}

void TrainCarPhysicsDCC::Save(CXStream& stream, uint32_t version) const
{
    TrainCarPhysicsCore::Save(stream, version);
    StreamWriteFloat(stream, float(lastMomentum));
    StreamWriteFloat(stream, float(rollingResistance));
    StreamWriteFloat(stream, float(loadFactor));
}

void TrainCarPhysicsDCC::Load(CXStream& stream, uint32_t version)
{
    TrainCarPhysicsCore::Load(stream, version);
    // Declarators are evaluated left to right, so a, b and c follow the order in which Save wrote
    // them.
    const float a = ReadCoreF32(stream), b = ReadCoreF32(stream), c = ReadCoreF32(stream);
    lastMomentum = std::isfinite(a) ? a : 0.0;
    rollingResistance = std::isfinite(b) ? b : 0.0;
    loadFactor = std::isfinite(c) ? c : 0.0;
}

// --- the realistic model ---

void TrainCarPhysicsRealistic::ApplyGravity(float dt, double grade)
{
    momentum -= double(dt) * grade * mass * 9.8;
}

double TrainCarPhysicsRealistic::ComputeRollingResistance()
{
    const Davis d = DavisTerms();
    if (!(d.W > 0.0)) {
        resistanceLbf = brakeDragLbf = resistanceForce = 0.0;
        return 0.0;
    }
    const double R = 29.0 * d.n + 1.3 * d.W + d.b * d.W * d.V + d.C * d.A * d.V * d.V + d.k * d.W * d.D;
    resistanceLbf = R;
    // Only pressure above atmospheric presses the brakes; the test below also turns NaN into 0.
    double p = controls ? PressureToGaugePsi(GetBrakeCylinderPressure(*controls)) : 0.0;
    if (!(p > 0.0))
        p = 0.0;
    const double brakeratio = controls && controls->GetSpec() ? controls->GetSpec()->motor.brakeratio : 0.0;
    // With a brakeratio of 50 and 50 psi this gives 15 lbf, added to the rolling resistance before
    // conversion.
    brakeDragLbf = (brakeratio / 50.0) * p * 0.3;
    resistanceForce = MphToMs((R + brakeDragLbf) / d.W / kLbfPerTonToMphPerSecond) * mass;
    return resistanceForce;
}

void TrainCarPhysicsRealistic::ApplyRollingResistance(double dt)
{
    // Resistance stops a car and no further. Its hold is the step's own impulse:
    // a fixed band (a twentieth of a second's resistance) would, at shorter steps,
    // swallow every push smaller than it, and a train could never start.
    const double F = dt * resistanceForce;
    if (momentum > 0.0) {
        if (momentum < F)
            momentum = 0.0;
        else
            momentum -= F;
    } else if (momentum < 0.0) {
        if (momentum > -F)
            momentum = 0.0;
        else
            momentum += F;
    }
}

// Updates the slip state before asking for traction, so currentForce is still the figure left by
// the previous step.
void TrainCarPhysicsRealistic::Drive(float dt)
{
    TrainControlsBase* train = controls ? controls->train : nullptr;
    double a = owner ? owner->GetMaximumTractiveEffort() : 0.0;
    if (train && train->sanding && owner)
        a *= owner->GetSandingTractionMultiplier();
    if (!slipFrozen) {
        // Slip starts above the grip a but ends only below 0.8 of it, so the state does not
        // flicker: with a = 200 it starts past 200 and ends under 160. A force working against the
        // motion does not end it.
        if (slipping && 0.8 * a > std::fabs(currentForce) && currentForce * momentum >= -1.0)
            slipping = 0;
        else if (!slipping && std::fabs(currentForce) > a)
            slipping = 1;
    }
    if (controls && train)
        controls->ApplyTraction(dt, *this);
}

void TrainCarPhysicsRealistic::ApplyTractiveImpulse(float dt, double impulse)
{
    if (!std::isfinite(impulse))
        return;
    TrainControlsBase* train = controls ? controls->train : nullptr;
    double a = owner ? owner->GetMaximumTractiveEffort() : 0.0;
    if (train && train->sanding && owner)
        a *= owner->GetSandingTractionMultiplier();
    const double m = owner ? owner->GetWheelslipTractionMultiplier() : 1.0;
    if (m >= 1.0)
        slipping = 0;
    // Stays at 1 during a slip, then runs down to 0 over one second, so grip returns gradually.
    slipRecovery = slipping ? 1.0f : std::fmax(0.0f, slipRecovery - dt);
    const float s = slipRecovery;
    // Blends reduced and full grip: with m = 0.3 and s = 0.5 the factor is 0.65.
    a *= m * double(s) + (1.0 - double(s));
    if (slipping && owner && owner->GetPhysicsModel() != 1 && train)
        train->wheelSlipTally += 1.0f;
    // The push is limited to what the grip can pass on in this step. An impulse of 300 against 200
    // moves the car by 200 and leaves 100 in excessForce, which UpdateRunningGear turns into extra
    // wheel speed.
    if (std::fabs(impulse) > double(dt) * a) {
        const double cut = Sign(impulse) * double(dt) * a;
        excessForce = double(float(impulse - cut));
        impulse = cut;
    } else {
        excessForce = 0.0;
    }
    momentum += impulse;
    appliedForce = dt > 0.0f ? double(float(impulse / double(dt))) : 0.0;
}

double TrainCarPhysicsRealistic::GetExtraMass()
{
    return controls && controls->train ? controls->GetConsumablesMass() : 0.0;
}

void TrainCarPhysicsRealistic::Save(CXStream& stream, uint32_t version) const
{
    TrainCarPhysicsCore::Save(stream, version);
    StreamWriteFloat(stream, float(resistanceForce));
    // A placeholder that Load reads and drops; removing it from one side would shift everything
    // after it.
    StreamWriteFloat(stream, 0.0f);
}

void TrainCarPhysicsRealistic::Load(CXStream& stream, uint32_t version)
{
    TrainCarPhysicsCore::Load(stream, version);
    const float r = ReadCoreF32(stream);
    resistanceForce = std::isfinite(r) ? r : 0.0;
    ReadCoreF32(stream);
}
