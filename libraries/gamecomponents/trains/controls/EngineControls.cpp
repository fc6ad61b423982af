/*
 * Steps a locomotive: Update moves the physics core first, then turns the driver's brake handles
 * into air flows, smooths the throttle and runs the compressor governor. The realistic core's
 * Drive calls back into ApplyTraction, which hands an impulse to that core. None of this happens
 * until SetSpec has supplied a spec, because sizes, pressures and power tables come from it. Save
 * and Load share one field order, and the stream version decides which optional fields are
 * present.
 */
#include "controls/EngineControls.h"

#include <cmath>

#include "controls/BrakeUnits.h"
#include "controls/TrainControlsBase.h"
#include "physics/TrainCarPhysics.h"
#include "physics/TrainCarPhysicsCore.h"
#include "services/TrainsClock.h"
#include "spec/EngineSpec.h"
#include "spec/EngineSpecCache.h"
#include "streams/CXStream.h"

namespace {

// The 1 % margin leaves a dead band in which a pipe is neither filled nor vented, so it does not
// swing between the two. Against 100, a pressure of 100.5 is not above; 102 is.
bool Above(double a, double b)
{
    return a > b * 1.01;
}

float ReadF32(CXStream& stream)
{
    float value = 0.0f;
    StreamReadFloat(stream, value);
    return std::isfinite(value) ? value : 0.0f;
}

// Turns any non-zero byte into 1 and a failed read into 0, so a loaded flag is either 0 or 1.
uint8_t ReadEngineFlag(CXStream& stream)
{
    uint8_t value = 0;
    if (stream.ReadBytes(&value, 1) != 1)
        value = 0;
    return value ? 1 : 0;
}

void ReadAmount(CXStream& stream, Pneumatic& volume)
{
    volume.ReadAmount(stream);
    if (!std::isfinite(volume.GetAmount()))
        volume.SetAmount(0.0);
}

} // namespace

// Each volume is replaced whole, so its start pressure can be set only afterwards. What the
// volumes held is lost and the fuel returns to the spec's figure.
void EngineControls::ApplySpecVolumes(const EngineSpec& s)
{
    compressor = FixedPneumatic(s.pressure.compressor);
    exhauster = FixedPneumatic(s.pressure.highspeedexhauster);
    mainReservoir = Pneumatic(s.volume.mainreservoir);
    equaliser = Pneumatic(s.volume.equaliser);
    fuel = s.fuel;
    brakePipe = Pneumatic(s.volume.trainbrakepipe);
    epReservoirPipe = Pneumatic(s.volume.epreservoir);
    no3Pipe = Pneumatic(s.volume.no3pipe);
    no4Pipe = Pneumatic(s.volume.no4pipe);
    auxReservoir = Pneumatic(s.volume.auxreservoir);
    brakeCylinder = Pneumatic(s.volume.autobrakecylinder);
    independentBrakeCylinder = Pneumatic(s.volume.independantbrakecylinder);
    const EngineSpec::Pressures& p = s.pressure;
    brakePipe.SetPressure(p.trainbrakepipe_start);
    epReservoirPipe.SetPressure(p.epreservoirpipe_start);
    no3Pipe.SetPressure(p.no3pipe_start);
    no4Pipe.SetPressure(p.no4pipe_start);
    auxReservoir.SetPressure(p.auxreservoir_start);
    brakeCylinder.SetPressure(p.autobrakecylinder_start);
    mainReservoir.SetPressure(p.mainreservoir_start);
    equaliser.SetPressure(p.equaliser_start);
    independentBrakeCylinder.SetPressure(p.independantbrakecylinder_start);
}

// A null spec is refused and the current one stays. True tells TrainCarPhysics::SetEngineSpec that
// these controls can be kept.
bool EngineControls::SetSpec(const std::shared_ptr<EngineSpec>& spec)
{
    if (!spec)
        return false;
    m_spec = spec;
    ApplySpecVolumes(*spec);
    return true;
}

void EngineControls::Update(float dt)
{
    if (!m_spec)
        return;
    const EngineSpec& s = *m_spec;
    const EngineSpec::FlowSizes& fs = s.flow;
    FixedPneumatic& atm = Atmosphere();
    const double p0 = mainReservoir.GetPressure();

    TrainCarPhysics& physics = GetPhysics();
    const double g = physics.GetGradient();
    // Gravity must come before Drive, because the simple model's Drive works out the outside push
    // from the momentum change since the last step. Resistance comes last, so its stop at zero
    // sees the step's traction. Drive still uses the throttle smoothed in the previous step.
    if (TrainCarPhysicsCore* core = physics.GetCore()) {
        core->ApplyGravity(dt, g);
        core->ComputeRollingResistance();
        core->Drive(dt);
        core->ApplyRollingResistance(dt);
    }

    // Decays by a tenth per call, whatever dt is. With 0.1 added on each step that moves equaliser
    // air in positions 0 to 2, it climbs towards 1.
    brakeValveActivity *= 0.9f;
    if (train) {
        if (equaliser.IsPresent()) {
            const double eq = equaliser.GetPressure();
            // The whole part of the setting picks the position. At 5 no case matches, so the
            // equaliser holds its pressure.
            switch (int32_t(train->trainBrakeSetting)) {
            case 0:
                if (s.pressure.brakepipe > eq) {
                    equaliser.FlowTo(mainReservoir, fs.equaliser_mainreservoir, dt, 1.0);
                    brakeValveActivity += 0.1f;
                }
                break;
            case 1: {
                // Within position 1 the target slides from brakeinitial to brakefull: with 70 and
                // 50, a setting of 1.5 aims at 60. Air is only let out here, so easing the handle
                // back inside this band does not recharge the equaliser.
                const double target =
                    double(s.pressure.brakeinitial) +
                    double(s.pressure.brakefull - s.pressure.brakeinitial) * double(train->trainBrakeSetting - 1.0f);
                if (eq > target) {
                    equaliser.FlowTo(atm, fs.equaliservent, dt, 1.0);
                    brakeValveActivity += 0.1f;
                }
                break;
            }
            case 2:
                if (eq > s.pressure.brakefull) {
                    equaliser.FlowTo(atm, fs.equaliservent, dt, 1.0);
                    brakeValveActivity += 0.1f;
                }
                break;
            case 3:
                equaliser.FlowTo(atm, fs.equaliserventhandleoff, dt, 1.0);
                break;
            case 4:
                equaliser.FlowTo(atm, fs.equaliserventemergency, dt, 1.0);
                break;
            default:
                break;
            }
        }
        if (no3Pipe.IsPresent()) {
            // Only the whole part is tested, so a setting below 1 counts as released. Otherwise
            // the target is 1/32 of indbrakefull per unit: 16 gives half of it, 32 all of it.
            const double target = int32_t(train->locoBrakeSetting) != 0
                                      ? double(train->locoBrakeSetting) * s.pressure.indbrakefull * 0.03125
                                      : AtmosphericPressure();
            if (Above(target, no3Pipe.GetPressure()))
                no3Pipe.FlowTo(mainReservoir, fs.no3pipe_mainreservoir, dt, 1.0);
            else if (Above(no3Pipe.GetPressure(), target))
                no3Pipe.FlowTo(atm, fs.no3pipevent, dt, 1.0);
        }
    }

    // The relay valve: the brake pipe follows the equaliser.
    if (equaliser.IsPresent()) {
        if (Above(equaliser.GetPressure(), brakePipe.GetPressure()))
            brakePipe.FlowTo(mainReservoir, fs.trainbrakepipe_reservoir, dt, 1.0);
        else if (Above(brakePipe.GetPressure(), equaliser.GetPressure()))
            brakePipe.FlowTo(atm, fs.trainbrakepipevent, dt, 1.0);
    }
    if (epReservoirPipe.IsPresent())
        mainReservoir.FlowTo(epReservoirPipe, fs.mainreservoir_ep, dt, 1.0);

    {
        float rate = s.throttleAdjustmentRate;
        const bool dcc = train && train->physicsModel == 1;
        if (dcc && rate < 0.1f)
            rate = 0.1f;
        // Scales the rate to the step length, so the ramp takes the same time at any frame rate. A
        // rate of 0.1 gives k = 0.1 for dt = 0.03 and 1 - 0.9 * 0.9 = 0.19 for dt = 0.06.
        float k = 1.0f - std::pow(1.0f - rate, dt / 0.03f);
        if (k > 1.0f)
            k = 1.0f;
        // The negated test also catches NaN, which pow returns for a rate above 1 with a
        // fractional exponent; the throttle then stays put for this step.
        if (!(k >= 0.0f))
            k = 0.0f;
        const float wanted = train ? train->throttle : 0.0f;
        appliedThrottle += (wanted - appliedThrottle) * k;
    }

    if (lastStep > 0.0f) {
        averageCurrent = tractionCurrent / lastStep * 0.1 + averageCurrent * double(0.9f);
        averageForce = tractionImpulse / lastStep * 0.1 + averageForce * double(0.9f);
    }
    if (dt > 0.0f)
        lastStep = dt;
    // Cleared only after the averages have used them, so the next step's traction starts from
    // zero.
    tractionImpulse = 0.0;
    tractionCurrent = 0.0;

    CarControls::Update(dt);

    // Positive while the reservoir loses pressure. It is taken before the governor pumps, so that
    // charge is not counted, and tiny steps are skipped because dividing by them would inflate the
    // figure.
    if (dt > 1e-4f)
        mainReservoirFlow = mainReservoirFlow * 0.8 + (p0 - mainReservoir.GetPressure()) / dt * 0.2;

    // The compressor governor: cut in below 130 psi, cut out above 140 psi (gauge).
    if (mainReservoir.IsPresent()) {
        // Between the two limits the compressor keeps its state, which stops it flickering around
        // one threshold. Pumping begins on the call after cut-in, and the call that cuts out still
        // pumps once.
        const double p = mainReservoir.GetPressure();
        if (compressorRunning) {
            if (p > GaugePsiToPressure(140.0))
                compressorRunning = 0;
            compressor.FlowTo(mainReservoir, double(fs.compressor) * double(compressorEfficiency), dt, 1.0);
        } else if (p < GaugePsiToPressure(130.0)) {
            compressorRunning = 1;
        }
    }

    // The No. 4 pipe is charged for one second after a bail-off and drains otherwise.
    if (train && TrainsClock::Now() - train->bailTime < 1.0)
        compressor.FlowTo(no4Pipe, 1.0, dt, 1.0);
    atm.FlowTo(no4Pipe, 1.0, dt, 1.0);
}

// Turns the throttle or the dynamic brake into an impulse for the core, which may cut it for lack
// of grip. currentForce records the force asked for before that cut, and the realistic core
// compares it with the grip at its next Drive.
void EngineControls::ApplyTraction(float dt, TrainCarPhysicsCore& core)
{
    if (!m_spec)
        return;
    const EngineSpec& s = *m_spec;
    if (s.motor.resistance <= 0.0f)
        return;
    // Rounds to hundredths of a notch on a scale of 0 to 8: a throttle of 0.5 gives 4.0.
    const float notch = float(int32_t(appliedThrottle * 800.0f + 0.5f)) / 100.0f;
    const float v = core.mass > 0.0 ? float(core.momentum / core.mass) : 0.0f;
    // A step of no time moves nothing and draws no current.
    const bool timed = dt > 0.0f;
    const int32_t mode = train ? train->dynamicBrakeMode : 0;
    if (mode != 0) {
        if (mode == 2 && train && train->reverser != 1) {
            const double F = s.dynamicBrake.Evaluate(std::fabs(v), notch);
            const double t = F * dt * 1000.0;
            // The impulse opposes the motion and is capped at the momentum, so braking can stop
            // the car but not reverse it. Momentum 500 with t = 800 gives -500.
            const double impulse = core.momentum > 0.0 ? -std::fmin(core.momentum, t) : std::fmin(-core.momentum, t);
            core.currentForce = timed ? double(float(impulse / dt)) : 0.0;
            core.ApplyTractiveImpulse(dt, impulse);
        } else {
            core.currentForce = 0.0;
        }
        return;
    }
    if (!train || handBrake) {
        core.currentForce = 0.0;
        return;
    }
    const int32_t direction = GetEffectiveReverser(*this);
    double t = 0.0;
    if (direction == 2) {
        t = s.throttlePower.Evaluate(v, notch) * dt * 1000.0;
        core.currentForce = timed ? t / dt : 0.0;
        core.ApplyTractiveImpulse(dt, t);
    } else if (direction == 0) {
        // The table is asked for the speed along the direction of drive: backing at v = -5 is
        // looked up as 5, and the impulse is then negated.
        t = s.throttlePower.Evaluate(-v, notch) * dt * 1000.0;
        core.currentForce = timed ? -t / dt : 0.0;
        core.ApplyTractiveImpulse(dt, -t);
    } else {
        core.currentForce = 0.0;
        return;
    }
    tractionImpulse += t;
    // A motor without a rated voltage reports no current.
    tractionCurrent = timed && s.motor.maxvoltage > 0.0f ? std::fabs(t * 0.075 / dt / s.motor.maxvoltage) : 0.0;
}

void EngineControls::UpdateRunningGear(TrainCarPhysics& physics)
{
    const TrainCarPhysicsCore* core = physics.GetCore();
    const double mass = physics.GetMass();
    // Adds the impulse that grip could not carry, so slipping wheels turn faster than the car
    // moves. Mass 1000, momentum 5000 and excess 1000 give 6 instead of 5.
    const double rate = core && mass > 0.0 ? (core->excessForce + core->momentum) / mass : 0.0;
    physics.AnimateDrivingWheels(0.0f, float(rate));
}

// Sums the axle, weight, speed and air terms without grade or curve. W is in tons of 2240 lb, so
// 101,600 kg comes to about 100, and V is in mph.
double EngineControls::GetResistanceAtMaxSpeed()
{
    if (!m_spec)
        return 0.0;
    const EngineSpec::Motor& m = m_spec->motor;
    const double W = GetPhysics().GetMass() * 2.204 / 2240.0;
    const double V = MsToMph(m.maxspeed);
    return m.axleCount * 29.0 + W * 1.3 + W * m.movingFrictionCoefficient * V +
           m.airDragCoefficient * m.surfaceArea * V * V;
}

// The field order must match Load exactly, including the reserved volumes placed between the named
// ones.
void EngineControls::Save(CXStream& stream, uint32_t version) const
{
    if (version >= 15)
        WriteKUIDToStream(stream, m_spec ? m_spec->GetKUID() : KUID());
    for (const Pneumatic* v : {&brakePipe, &epReservoirPipe, &no3Pipe, &no4Pipe, &reservedVolumes[0], &auxReservoir,
                               &brakeCylinder, &independentBrakeCylinder, &reservedVolumes[1], &reservedVolumes[2]})
        v->WriteAmount(stream);
    StreamWriteFloat(stream, brakePipeEfficiency);
    stream.WriteByte(handBrake ? 1 : 0);
    StreamWriteFloat(stream, brakeValveActivity);
    mainReservoir.WriteAmount(stream);
    equaliser.WriteAmount(stream);
    for (double value : {fuel, tractionImpulse, averageForce, tractionCurrent, averageCurrent})
        StreamWriteFloat(stream, float(value));
    StreamWriteFloat(stream, lastStep);
    StreamWriteFloat(stream, appliedThrottle);
    StreamWriteFloat(stream, float(mainReservoirFlow));
    for (uint8_t flag : {compressorRunning, brokenThrottle, brokenReverser, brokenBrakes})
        stream.WriteByte(flag ? 1 : 0);
    StreamWriteFloat(stream, compressorEfficiency);
    if (version >= 10)
        StreamWriteFloat(stream, float(scriptBrakePressure));
}

void EngineControls::Load(CXStream& stream, uint32_t version)
{
    if (version >= 15) {
        // The saved amounts belong in volumes sized by the spec they were saved with;
        // specs are looked up in the spec cache.
        const KUID kuid = ReadKUIDFromStream(stream);
        // This must come before the amounts are read, because SetSpec refills the volumes and
        // would overwrite them. If the cache has no such spec, the present one stays and the
        // remaining fields are still read in order.
        if (!m_spec || m_spec->GetKUID() != kuid) {
            if (std::shared_ptr<EngineSpec> found = EngineSpecCache::Find(kuid))
                SetSpec(found);
        }
    }
    for (Pneumatic* v : {&brakePipe, &epReservoirPipe, &no3Pipe, &no4Pipe, &reservedVolumes[0], &auxReservoir,
                         &brakeCylinder, &independentBrakeCylinder, &reservedVolumes[1], &reservedVolumes[2]})
        ReadAmount(stream, *v);
    brakePipeEfficiency = ReadF32(stream);
    handBrake = ReadEngineFlag(stream);
    brakeValveActivity = ReadF32(stream);
    ReadAmount(stream, mainReservoir);
    ReadAmount(stream, equaliser);
    fuel = ReadF32(stream);
    tractionImpulse = ReadF32(stream);
    averageForce = ReadF32(stream);
    tractionCurrent = ReadF32(stream);
    averageCurrent = ReadF32(stream);
    lastStep = ReadF32(stream);
    appliedThrottle = ReadF32(stream);
    mainReservoirFlow = ReadF32(stream);
    compressorRunning = ReadEngineFlag(stream);
    brokenThrottle = ReadEngineFlag(stream);
    brokenReverser = ReadEngineFlag(stream);
    brokenBrakes = ReadEngineFlag(stream);
    compressorEfficiency = ReadF32(stream);
    if (version >= 10)
        scriptBrakePressure = ReadF32(stream);
}
