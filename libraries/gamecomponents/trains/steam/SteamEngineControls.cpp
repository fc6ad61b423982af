/*
 * Builds a steam plant from an engine spec, advances it step by step and carries it through saving
 * and loading. SetSpec must succeed first: it creates the firebox, boiler, chest, cylinders and
 * running gear together, so most methods test one of these and otherwise do nothing or return a
 * neutral value. Cab settings arrive by name, and Update turns them into heat, steam pressure and
 * crank motion. The running gear trades momentum with the vehicle's physics core through
 * ApplyTraction and OnMovedMomentum. Chest, cylinder set, valves and gear refer to one another by
 * raw pointers, which must be set again whenever the objects behind them are replaced.
 */
#include "steam/SteamEngineControls.h"

#include <cmath>

#include "controls/BrakeUnits.h"
#include "controls/TrainControlsBase.h"
#include "physics/TrainCarPhysics.h"
#include "physics/TrainCarPhysicsCore.h"
#include "spec/EngineSpec.h"
#include "streams/CXStream.h"

namespace {

constexpr float kSinglePi = 3.1415927f;

// Replaces NaN or infinity with 0, so a damaged record cannot feed a non-finite number into the
// simulation.
float ReadSteamF32(CXStream& stream)
{
    float value = 0.0f;
    StreamReadFloat(stream, value);
    return std::isfinite(value) ? value : 0.0f;
}

// Returns 0 on a short read and sets the flag anew on each call, so the flag describes the latest
// read alone.
uint32_t ReadSteamU32(CXStream& stream, bool& shortRead)
{
    uint32_t value = 0;
    shortRead = stream.ReadBytes(&value, 4) != 4;
    return shortRead ? 0 : value;
}

} // namespace

// Without a channel table nothing is bound; the links still exist as members, and Set can be
// reached on them from Update either way.
SteamEngineControls::SteamEngineControls(TrainCarPhysics& physics) : EngineControls(physics)
{
    if (ValueChannelTable* table = physics.GetValueChannels()) {
        const std::pair<ValueLink*, const char*> links[] = {
            {&cylDrainL, "cyldrainl"},
            {&cylDrainR, "cyldrainr"},
            {&stack, "stack"},
            {&whistle, "whistle"},
            {&generator, "generator"},
            {&lowPressureValve, "lowpressurevalve"},
            {&highPressureValve, "highpressurevalve"},
            {&blow0, "blow0"},
            {&blow1, "blow1"},
            {&fireTemperatureLink, "fire-temperature"},
            {&boilerTemperatureLink, "boiler-temperature"},
        };
        for (const auto& [link, name] : links)
            table->Bind(*link, name, 0);
    }
}

// The links are members of this object, so they are released here, before their storage goes away.
// Unlink is called on all of them, whether or not the constructor found a table to bind them to.
SteamEngineControls::~SteamEngineControls()
{
    // Unbound in the reverse order of binding.
    for (ValueLink* link : {&boilerTemperatureLink, &fireTemperatureLink, &blow1, &blow0, &highPressureValve,
                            &lowPressureValve, &generator, &whistle, &stack, &cylDrainR, &cylDrainL})
        link->Unlink();
}

bool SteamEngineControls::Simple() const
{
    return GetPhysics().GetPhysicsModel() == 1;
}

// Creates every part afresh, in dependency order: the boiler comes before the chest and the relief
// valves, and the chest before the cylinder set, because each takes a raw pointer to the one
// before. A second call replaces the parts of the former plant, so pointers to them held elsewhere
// no longer hold.
void SteamEngineControls::BuildPlant(const SteamEngineSpec& spec)
{
    const SteamEngineSpec::Steam& s = spec.steam;
    TrainCarPhysics& physics = GetPhysics();

    firebox = std::make_unique<SteamFirebox>();
    SteamFirebox& f = *firebox;
    f.burnRateIdle = s.burnRateIdle;
    f.minFireTemperature = s.minFireTemperature;
    f.burnRate = s.burnRate;
    f.maxFireTemperature = s.maxFireTemperature;
    f.referenceSpeed = s.speed;
    f.referenceCutoff = s.cutoff;
    f.idealCoalMass = s.idealCoalMass;
    // Spec pressures are in kilopascals and the plant works in pascals, hence the factor of 1000
    // here and at the valves; 1400 becomes 1400000.
    f.ratedPressure = s.safetyValveLowPressure * 1000.0;
    // The fire starts lit, halfway between its limits: with 600 and 1400 it begins at 1000.
    f.fireTemperature = (f.minFireTemperature + f.maxFireTemperature) / 2.0;
    f.SetBlower(0.0, s.blowerEffect);
    f.fireboxEfficiency = s.fireboxEfficiency;
    f.heatingSurfaceArea = s.fireboxHeatingSurfaceArea;
    f.plateThickness = s.fireboxPlateThickness;
    f.thermalConductivity = s.fireboxThermalConductivity;
    f.fuelEnergy = s.fuelEnergy;
    f.fuelSpecificHeat = s.fuelSpecificHeatCapacity;
    f.maxCoalMass = s.maxCoalMass;
    f.coalMass = s.startingCoal;

    boiler = std::make_unique<SteamBoiler>();
    SteamBoiler& b = *boiler;
    b.volume = s.boilerVolume;
    b.surfaceArea = spec.motor.surfaceArea;
    b.waterMass = s.startingWater;
    b.waterTemperature = s.initialBoilerTemperature;
    // Both temperatures start equal, so the boiler begins with no difference between its previous
    // and present state.
    b.previousTemperature = s.initialBoilerTemperature;
    b.steamMass = s.startingBoilerSteam;
    b.efficiencyIdle = s.boilerEfficiencyIdle;
    b.efficiency = s.boilerEfficiency;
    b.efficiencyMin = s.boilerEfficiencyMin;
    b.heatLoss = s.boilerHeatLoss;
    b.pressure = Steam::kAtmosphere;
    b.heatInput = 0.0;

    steamChest = std::make_unique<SteamChest>();
    steamChest->steamAmount = spec.initialSteamChestContents;
    steamChest->volume = s.steamChestVolume;
    steamChest->temperature = spec.steamChestTemperature;
    steamChest->maxFlow = s.steamChestMaxFlow;
    steamChest->regulator = 0.0;
    steamChest->boiler = boiler.get();
    steamChest->superheat = s.superHeatingConstant;

    cylinderSet = std::make_unique<SteamCylinderSet>();
    cylinderSet->cutoff = 0.75f;
    cylinderSet->steamChest = steamChest.get();
    cylinderSet->valveLap = s.valveLapPercent;

    double D = physics.GetDrivingWheelDiameter();
    // The negated test also catches NaN. A diameter of 1 then stands in, so the running gear gets
    // a positive wheel size.
    if (!(D > 0.0))
        D = 1.0;
    runningGear = std::make_unique<SteamRunningGear>();
    SteamRunningGear& g = *runningGear;
    g.wheelDiameter = D;
    g.carMass = physics.GetMass();
    g.handBrakeMaxForce = s.handBrakeMaxForce;
    g.brakeDragPerPsi = spec.motor.brakeratio / 50.0;
    g.brakeFactor = 0.3;
    g.resistance.axleCount = int32_t(spec.motor.axleCount);
    g.resistance.surfaceArea = spec.motor.surfaceArea;
    g.resistance.movingFriction = spec.motor.movingFrictionCoefficient;
    g.resistance.airDrag = spec.motor.airDragCoefficient;
    g.drivingWheelRatio = spec.motor.drivingWheelWeightRatio;
    // Leaves ten percent above the spec's top speed: a maxspeed of 20 gives a limit of 22.
    g.maxRimSpeed = double(spec.motor.maxspeed * 1.1f);

    cylinders.clear();
    for (float o : spec.pistonOffsets) {
        auto c = std::make_unique<SteamCylinder>();
        c->pistonArea = s.pistonArea;
        c->minVolume = s.pistonVolumeMin;
        c->maxVolume = s.pistonVolumeMax;
        c->totalVolume = s.pistonVolumeMin + s.pistonVolumeMax;
        c->stroke = spec.pistonStroke;
        // Turns the crank offset from radians into half turns: an offset of pi/2 places the piston
        // at 0.5, and one of pi at 1.
        c->pistonPosition = double(o) / double(kSinglePi);
        c->frontTemperature = c->backTemperature = s.initialBoilerTemperature;
        cylinders.push_back(std::move(c));
    }
    // Has to follow both the creation of the set and the gear and the filling of the list, since
    // it connects the three.
    RebindCylinders();

    fusiblePlug = std::make_unique<SteamReliefValve>(boiler.get(), 101325.0, 0.0, 30.0);
    fusiblePlugVolume = s.fusiblePlugVolume;
    highSafetyValve = std::make_unique<SteamReliefValve>(boiler.get(), s.safetyValveHighPressure * 1000.0, 34473.0,
                                                         s.safetyValveHighFlow);
    lowSafetyValve = std::make_unique<SteamReliefValve>(boiler.get(), s.safetyValveLowPressure * 1000.0, 34473.0,
                                                        s.safetyValveLowFlow);

    tankB.totalVolume = s.boilerVolume;
    tankLink.tankA = &tankA;
    tankLink.tankB = &tankB;
    legacyPistonCount = s.legacyPistonCount;

    // Cab inputs return to zero with a new plant, and both valves count as reported shut, so
    // UpdateRunningGear announces the next opening.
    regulator = coalRate = shovelTimer = injector = injector2 = blower = reservedA = reservedB = 0.0;
    lowValveReported = highValveReported = 0;
}

// The cylinder list owns the cylinders, while the set and the gear hold plain pointers to them.
// Call this after any change to the list, or after the set or gear has been read from a stream.
void SteamEngineControls::RebindCylinders()
{
    if (!cylinderSet || !runningGear)
        return;
    // Both are emptied before the loop, otherwise a repeated call would add each cylinder twice
    // and keep pointers to destroyed ones.
    cylinderSet->ClearCylinders();
    runningGear->ClearCranks();
    const std::vector<float>* offsets = m_steamSpec ? &m_steamSpec->pistonOffsets : nullptr;
    for (size_t i = 0; i < cylinders.size(); ++i) {
        cylinderSet->AddCylinder(cylinders[i].get());
        // Cylinders and offsets are paired by index; a cylinder beyond the spec's offsets gets 0.
        const double offset = offsets && i < offsets->size() ? (*offsets)[i] : 0.0;
        runningGear->AddCrank(cylinders[i].get(), offset);
    }
}

bool SteamEngineControls::SetSpec(const std::shared_ptr<EngineSpec>& spec)
{
    // The kind is tested before the static cast, which does no check of its own.
    if (!spec || !spec->IsSteam())
        return false;
    std::shared_ptr<SteamEngineSpec> steam = std::static_pointer_cast<SteamEngineSpec>(spec);
    // The base class may refuse the spec. Returning here leaves the present plant and steam spec
    // as they were.
    if (!EngineControls::SetSpec(spec))
        return false;
    // Must be set before BuildPlant, because RebindCylinders takes the crank offsets from this
    // member and not from the argument.
    m_steamSpec = steam;
    BuildPlant(*steam);
    GetPhysics().SetSteam(true);
    return true;
}

float SteamEngineControls::GetWaterLevel() const
{
    if (!boiler || !m_steamSpec)
        return 0.0f;
    const SteamEngineSpec::Steam& s = m_steamSpec->steam;
    const double V = boiler->volume;
    // The spec's minimum and maximum are in thousandths of the unit used for the boiler volume, so
    // the volume is scaled to match them.
    const double L = s.boilerVolume * 1000.0;
    if (!(V > 0.0) || !(L > 0.0))
        return 0.0f;
    const double w = V - boiler->GetFreeVolume();
    const double lo = s.minimumVolume / L;
    const double hi = s.maximumVolume / L;
    if (!(hi - lo > 0.0))
        return 0.0f;
    const float level = float((w / V - lo) / (hi - lo));
    // Written as a negation so that NaN also ends as 0 and not as a level.
    if (!(level > 0.0f))
        return 0.0f;
    return level > 1.0f ? 1.0f : level;
}

// Advances the plant by dt. The order matters: heat from the fire reaches the boiler before the
// chest fills, the chest pressure then drives the gear, and the steam drawn is worked out from the
// crank speed after that.
void SteamEngineControls::Update(float dt)
{
    EngineControls::Update(dt);
    if (!m_steamSpec || !firebox)
        return;
    const SteamEngineSpec::Steam& s = m_steamSpec->steam;
    TrainCarPhysics& physics = GetPhysics();
    TrainCarPhysicsCore* core = physics.GetCore();
    const bool simple = Simple();
    const float v = core ? float(core->GetVelocity()) : 0.0f;

    if (simple) {
        regulator = train ? train->throttle : 0.0f;
        // The simple model shortens the cut-off as speed rises. With a spec speed of 10 and
        // cut-off of 0.25, moving at 4.9 gives 10 / 5 * 0.25 = 0.5. The added 0.1 prevents
        // division by zero at rest, where the result of 25 is then limited to 0.75.
        cutoff = double(float(s.speed) / (std::fabs(v) + 0.1f) * float(s.cutoff));
    }
    // The negated comparison sends NaN to the lower limit as well; the cut-off below is treated
    // the same way.
    if (!(regulator > 0.0))
        regulator = 0.0;
    else if (regulator > 1.0)
        regulator = 1.0;
    if (!(cutoff > 0.1))
        cutoff = 0.1;
    else if (cutoff > 0.75)
        cutoff = 0.75;
    const bool derailed = physics.IsDerailed();
    // Comes after the throttle has been read and before the simple model copies the regulator to
    // the chest, so that copy passes on the zero. The chest is also closed directly, because the
    // realistic model skips the copy.
    if (derailed) {
        regulator = 0.0;
        steamChest->regulator = 0.0;
        if (train)
            train->SetTrainBrakes(2.0f);
    }
    // In the realistic model the chest and the cylinder set keep what SetEngineSetting wrote to
    // them.
    if (simple) {
        steamChest->regulator = regulator;
        cylinderSet->cutoff = float(cutoff);
    }
    // The realistic model uses the rim speed, angular velocity times half the wheel diameter,
    // which differs from the vehicle's speed when the wheels slip. An angular velocity of 10 on a
    // wheel of 1.5 gives 7.5.
    const double speed =
        simple ? double(std::fabs(v)) : std::fabs(runningGear->angularVelocity * runningGear->wheelDiameter * 0.5);
    // The cut-off can be negative, for reverse running, so the fire gets its size without the
    // sign.
    firebox->Burn(dt, speed, std::fabs(double(cylinderSet->cutoff)), steamChest->GetPressure(), boiler->GetPressure(),
                  boiler->waterTemperature);
    if (train)
        train->fireDraught = float(firebox->draught);
    // Added to whatever heat is already waiting in the boiler, and done before Heat so that this
    // step's fire counts in this step.
    boiler->heatInput += firebox->TakeHeatOutput();
    boiler->Heat(dt, firebox->blowerSetting, s.blowerMaxFlow * s.blowerEffect / 55.6, firebox->burnFactor);
    lowSafetyValve->Step(dt);
    highSafetyValve->Step(dt);
    // The volume less the free space is the water's volume, and the plug volume is in thousandths
    // of that unit: 5000 means the plug gives way once the water falls below 5. A derailment takes
    // the same path whatever the level.
    if (derailed || fusiblePlugVolume / 1000.0 > boiler->volume - boiler->GetFreeVolume())
        fusiblePlug->Step(dt); // the plug has melted: the boiler blows down
    steamChest->Fill(dt);
    const double chestPressure = steamChest->GetPressure();
    const double rated = s.safetyValveLowPressure * 1000.0;
    // Exhaust is the chest pressure relative to the rated pressure, times the cut-off: 700000
    // against 1400000 at a cut-off of 0.5 gives 0.25. A spec without a rated pressure gives 0.
    const double exhaust = rated > 0.0 ? chestPressure * double(cylinderSet->cutoff) / rated : 0.0;
    // The cylinders work from the chest through the cut-off over each turn of the
    // cranks; the valve events of single crank positions are not sampled, so
    // the engine has no dead centre and its force does not depend on the step.
    runningGear->chestPressure = chestPressure;
    runningGear->cutoff = double(cylinderSet->cutoff);
    runningGear->weightOnDrivers =
        train && train->sanding ? physics.GetSandingTractionMultiplier() : physics.GetTractionMultiplier();
    SteamRunningResistance& r = runningGear->resistance;
    // The slope is turned to the engine's own facing before it is scaled by 100, so the same hill
    // changes sign for a reversed engine.
    r.gradient = physics.GetGradient() * (reversed ? -1.0 : 1.0) * 100.0;
    r.curveDegree = physics.GetCurveDegree(0);
    r.maxAdhesionForce = core ? core->GetAdhesionLimit() : 0.0;
    // Passing null is fine here, as GetTractiveEffortDemand uses neither of its arguments.
    r.secondForceLimit = GetTractiveEffortDemand(dt, nullptr);
    r.slipTractionMultiplier = physics.GetWheelslipTractionMultiplier();
    r.slipMomentumMultiplier = physics.GetWheelslipMomentumMultiplier();
    runningGear->brakePressurePsi = PressureToGaugePsi(GetBrakeCylinderPressure(*this));
    runningGear->Step(dt);
    // The steam the cylinders take for the turn the cranks make in this step.
    double drawn = 0.0;
    for (const auto& c : cylinders)
        drawn += c->GetSteamPerTurn(chestPressure, steamChest->temperature, runningGear->cutoff);
    // Converts steam per full turn into steam for the angle covered in this step. At an angular
    // velocity of 6.283 and a dt of 0.1 the cranks make a tenth of a turn, so a tenth of the steam
    // is taken.
    drawn *= std::fabs(runningGear->angularVelocity) * double(dt) / (2.0 * double(kSinglePi));
    // The draw is capped at what the chest holds, so its contents cannot go below zero, and a
    // non-finite amount is ignored.
    if (std::isfinite(drawn) && drawn > 0.0)
        steamChest->steamAmount -= std::min(drawn, steamChest->steamAmount);
    if (runningGear->slipping && !simple && train)
        train->wheelSlipTally += 1.0f;

    double a, b;
    // The automatic fireman opens the first injector below a level of 0.7 and adds the second
    // below 0.5: at 0.6 one runs, at 0.4 both do. Otherwise the cab settings act as multipliers on
    // the two rates.
    if (simple || physics.GetAutomaticFiremanState()) {
        const float level = GetWaterLevel();
        a = level < 0.7f ? 1.0 : 0.0;
        b = level < 0.5f ? 1.0 : 0.0;
    } else {
        a = injector;
        b = injector2;
    }
    // Feeding stops at the spec's maximum water volume, even if the cab leaves an injector open.
    if (a + b > 0.0 && boiler->volume - boiler->GetFreeVolume() < s.maximumVolume / 1000.0) {
        // Fractions of a unit carry over between steps, so slow rates still deliver: 2.3 due takes
        // two units and leaves 0.3.
        waterDue += double(dt) * s.waterInjectorRate2 * b + double(dt) * s.waterInjectorRate * a;
        if (!std::isfinite(waterDue))
            waterDue = 0.0;
        // One unit at a time, as the tender gives it; once it gives nothing the
        // rest of what is due is dropped, so a huge rate cannot spin here.
        while (waterDue >= 1.0) {
            waterDue -= 1.0;
            if (physics.TakeLoad("load-water", 1.0f) <= 0.0f) {
                // Keeps just the fraction. If 2.3 is due and the first unit is refused, 1.3
                // remains after the subtraction and 0.3 after this line.
                waterDue = std::fmod(waterDue, 1.0);
                break;
            }
            boiler->AddWater(1.0, 350.0);
        }
    }

    const bool autoFire = simple || physics.GetAutomaticFiremanState();
    if (autoFire || coalRate > 0.01) {
        if (shovelTimer > 0.0)
            shovelTimer -= dt;
        const double ideal = firebox->idealCoalMass;
        // Coal is added only below the ideal mass and once the pause since the last shovelful has
        // run out.
        if (ideal > 0.0 && firebox->coalMass / ideal < 1.0 && shovelTimer <= 0.0) {
            // The load is asked for more than reaches the fire, and the 0.86 below undoes this: a
            // shovel of 8.6 requests 10 and adds 8.6. At least 1 is requested, so a tiny shovel
            // still adds 0.86.
            float m = float(s.shovelCoalMass) / 0.86f;
            if (m < 1.0f)
                m = 1.0f;
            const float taken = physics.TakeLoad("load-coal", m);
            if (taken > 0.0f) {
                firebox->AddCoal(double(taken * 0.86f));
                // The pause is 15 for the automatic fireman. By hand it shrinks as the rate grows:
                // 0.5 gives 157.5 and 1 gives 15. It is added to the timer, so a slight overrun
                // shortens the next pause. If no coal was taken the timer stays as it is, and the
                // next step tries again.
                shovelTimer += autoFire ? 15.0 : (1.0 - coalRate) * 285.0 + 15.0;
            }
        }
    }

    if (!simple && core)
        core->Drive(dt);

    stack.Set(float(exhaust));
    // A shut valve publishes 0, whatever flow it last recorded.
    lowPressureValve.Set(lowSafetyValve->open ? float(lowSafetyValve->flow) : 0.0f);
    highPressureValve.Set(highSafetyValve->open ? float(highSafetyValve->flow) : 0.0f);
}

// Counts the water in the boiler and the coal on the fire; the steam is left out.
double SteamEngineControls::GetConsumablesMass()
{
    return (boiler ? boiler->waterMass : 0.0) + (firebox ? firebox->coalMass : 0.0);
}

// Hands the gear's momentum to the physics core and takes the core's current mass in return, so
// both work with the same vehicle. OnMovedMomentum carries momentum the other way.
void SteamEngineControls::ApplyTraction(float, TrainCarPhysicsCore& core)
{
    if (!runningGear)
        return;
    core.momentum = runningGear->momentum;
    runningGear->SetCarMass(core.mass);
}

// Uses the classic formula: bore squared times stroke times a constant times pressure, divided by
// wheel diameter. The simple model assumes rated pressure, so its effort does not fade as the
// boiler cools.
double SteamEngineControls::GetTractiveEffortDemand(float, TrainCarPhysicsCore*)
{
    if (!m_steamSpec)
        return 0.0;
    const double D = GetPhysics().GetDrivingWheelDiameter();
    if (!(D > 0.0))
        return 0.0;
    const SteamEngineSpec::Steam& s = m_steamSpec->steam;
    // Piston area divided by pi and multiplied by 4 is the square of the bore: an area of 0.785
    // gives about 1.
    const double k = s.pistonArea / double(kSinglePi) * 4.0 * m_steamSpec->pistonStroke * s.tractiveEffortConstant;
    const double pressure = Simple() ? s.safetyValveLowPressure * 1000.0 : (boiler ? boiler->GetPressure() : 0.0);
    return double(float(k * pressure / D));
}

// Turns the plant's state into wheel animation and valve sounds. The sounds are switched just when
// a valve's state differs from the one last reported, not on each call.
void SteamEngineControls::UpdateRunningGear(TrainCarPhysics& physics)
{
    const TrainCarPhysicsCore* core = physics.GetCore();
    physics.AnimateDrivingWheels(runningGear ? float(runningGear->crankAngle) : 0.0f,
                                 core ? float(core->GetVelocity()) : 0.0f);
    if (lowSafetyValve && lowSafetyValve->open != lowValveReported) {
        lowValveReported = lowSafetyValve->open;
        physics.SetSafetyValveSound(lowValveReported != 0);
    }
    if (highSafetyValve && highSafetyValve->open != highValveReported) {
        highValveReported = highSafetyValve->open;
        physics.SetSecondSafetyValveSound(highValveReported != 0);
    }
}

void SteamEngineControls::OnMovedMomentum(double momentum, double dt)
{
    if (runningGear)
        runningGear->SetSpeed(momentum, dt);
}

double SteamEngineControls::GetWheelAngularVelocity() const
{
    return runningGear ? runningGear->angularVelocity : 0.0;
}

// Before a plant exists the chest reads as atmospheric, not as a vacuum.
double SteamEngineControls::GetSteamChestPressure() const
{
    return steamChest ? steamChest->GetPressure() : Steam::kAtmosphere;
}

void SteamEngineControls::AddCoal(double mass)
{
    if (firebox)
        firebox->AddCoal(mass);
}

// The firebox test stands for the whole plant, since BuildPlant creates all parts together. For an
// unknown name the result is false and value is left untouched.
bool SteamEngineControls::GetEngineParam(std::string_view name, float& value)
{
    if (!firebox)
        return false;
    const double ideal = firebox->idealCoalMass;
    if (name == "steam-boiler-liquid-percent")
        value = GetWaterLevel() * 100.0f;
    else if (name == "steam-chest-pressure")
        value = float(KPaToPressure(steamChest->GetPressure() / 1000.0));
    else if (name == "fire-temperature")
        value = float(firebox->fireTemperature);
    else if (name == "max-fire-temperature")
        value = m_steamSpec ? float(m_steamSpec->steam.maxFireTemperature) : 0.0f;
    else if (name == "coal-mass")
        value = float(firebox->coalMass);
    else if (name == "max-coal-mass")
        value = float(ideal); // the level's full mark, also while the firebox is empty
    else if (name == "coal-level")
        value = ideal > 0.0 ? float(firebox->coalMass / ideal) : 0.0f;
    else if (name == "steam-piston-cycle")
        value = float(runningGear->crankAngle);
    else if (name == "steam-boiler-pressure")
        value = float(KPaToPressure(boiler->GetPressure() / 1000.0));
    else
        return false;
    return true;
}

bool SteamEngineControls::SetEngineSetting(std::string_view name, float x)
{
    // Rejects NaN and infinity before anything is stored, so a bad value leaves the former setting
    // in place.
    if (!firebox || !std::isfinite(x))
        return false;
    if (name == "regulator") {
        regulator = x;
        // Written to the chest as well, because Update copies the regulator there only in the
        // simple model.
        steamChest->regulator = x;
    } else if (name == "reverser") {
        // A full lever is a cut-off of 0.75, and the sign gives the direction. The cast drops the
        // fraction, so the cut-off moves in hundredths: 0.5 becomes 37.5, then 37, then 0.37.
        cylinderSet->cutoff = float(int32_t(x * 75.0f)) / 100.0f;
    } else if (name == "coal-rate") {
        coalRate = x;
    } else if (name == "injector") {
        injector = x;
    } else if (name == "injector2") {
        injector2 = x;
    } else if (name == "steam-blower") {
        blower = x;
        firebox->blowerSetting = x;
    } else {
        return false;
    }
    return true;
}

// Values come from where they take effect, so they can differ from what was set. A reverser set to
// 0.5 is held as 0.37 and reads back as about 0.493, while 1 reads back as 1.
bool SteamEngineControls::GetEngineSetting(std::string_view name, float& value)
{
    if (!firebox)
        return false;
    if (name == "regulator")
        value = float(regulator);
    else if (name == "reverser")
        value = cylinderSet->cutoff * 4.0f / 3.0f;
    else if (name == "coal-rate")
        value = float(coalRate);
    else if (name == "injector")
        value = float(injector);
    else if (name == "injector2")
        value = float(injector2);
    else if (name == "steam-blower")
        value = float(firebox->blowerSetting);
    else
        return false;
    return true;
}

// Load reads the fields in exactly this order. Any change to the layout needs a new kRecordVersion
// and a matching branch there.
void SteamEngineControls::Save(CXStream& stream, uint32_t version) const
{
    const uint32_t header[2] = {Steam::kBlockTag, kRecordVersion};
    stream.Write(header, sizeof header);
    EngineControls::Save(stream, version);
    if (!firebox) {
        // A plant that was never built saves the empty layout of its blocks.
        SteamFirebox().Save(stream);
        SteamBoiler().Save(stream);
        SteamChest().Save(stream);
        SteamCylinderSet().Save(stream);
        SteamRunningGear().Save(stream);
    } else {
        firebox->Save(stream);
        boiler->Save(stream);
        steamChest->Save(stream);
        cylinderSet->Save(stream);
        runningGear->Save(stream);
    }
    // The count precedes the cylinders so that a reader can step over them even if its own spec
    // has a different number.
    const uint32_t count = uint32_t(cylinders.size());
    stream.Write(&count, 4);
    for (const auto& c : cylinders)
        c->Save(stream);
    // The coal rate and the shovel timer are not among these values, so loading leaves them as
    // they are.
    for (double v : {regulator, injector, injector2, blower, reservedA, reservedB})
        StreamWriteFloat(stream, float(v));
}

// Accepts records with or without the steam header. Versions 2 to 4 restore the plant part by
// part, version 1 fills the old tanks and a few settings, and other versions mark the stream as
// badly formed.
void SteamEngineControls::Load(CXStream& stream, uint32_t version)
{
    bool shortRead = false;
    uint32_t steamVersion = 0;
    const uint32_t first = ReadSteamU32(stream, shortRead);
    if (first == Steam::kBlockTag) {
        steamVersion = ReadSteamU32(stream, shortRead);
        if (shortRead)
            stream.Seek(-4, 1);
    } else if (!shortRead) {
        // The word was not the steam tag, so it belongs to the base class's data and is given back
        // for that class to read.
        stream.Seek(-4, 1);
    }
    // Runs before the version is judged, so a record without a steam part still restores the base
    // controls.
    EngineControls::Load(stream, version);
    if (steamVersion == 0)
        return;
    if (!firebox || !m_steamSpec) {
        // Controls always hold a built plant; a record for none cannot be placed.
        stream.SetError(CXResultBadFormat);
        return;
    }
    if (steamVersion >= 2 && steamVersion <= 4) {
        firebox->Load(stream);
        boiler->Load(stream);
        steamChest->Load(stream);
        // The chest's boiler pointer is set to this plant's boiler again once the chest has been
        // read.
        steamChest->boiler = boiler.get();
        cylinderSet->Load(stream);
        runningGear->Load(stream);
        uint32_t n = ReadSteamU32(stream, shortRead);
        // Checked before any cylinder is created, so a corrupt count cannot cause a huge loop.
        if (n > kMaxSavedCylinders) {
            stream.SetError(CXResultBadFormat);
            RebindCylinders();
            return;
        }
        const size_t pistons = m_steamSpec ? m_steamSpec->pistonOffsets.size() : 0;
        // Loaded cylinders replace the built ones only if their number fits the spec, because
        // crank offsets are matched by index. Otherwise the records are read and dropped, which
        // keeps the stream in place for the settings that follow.
        if (n == pistons) {
            cylinders.clear();
            for (uint32_t i = 0; i < n; ++i) {
                auto c = std::make_unique<SteamCylinder>(SteamCylinder::ForLoading());
                c->Load(stream);
                cylinders.push_back(std::move(c));
            }
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                SteamCylinder discard = SteamCylinder::ForLoading();
                discard.Load(stream);
            }
        }
        // The set and the gear forget their cylinders on reading; either the loaded
        // ones or the spec-built ones are put back, so the engine keeps working.
        RebindCylinders();
        // Versions 2 and 3 hold two more numbers here; they are read to move past them and are not
        // kept.
        if (steamVersion == 2 || steamVersion == 3) {
            ReadSteamF32(stream);
            ReadSteamF32(stream);
        }
        regulator = ReadSteamF32(stream);
        injector = ReadSteamF32(stream);
        injector2 = ReadSteamF32(stream);
        blower = ReadSteamF32(stream);
        reservedA = ReadSteamF32(stream);
        reservedB = ReadSteamF32(stream);
    } else if (steamVersion == 1) {
        tankA.Load(stream);
        tankB.Load(stream);
        // One scratch tank takes each record that is no longer needed; reading it is what moves
        // the stream forward.
        SteamWaterTank spare;
        spare.Load(stream);
        spare.Load(stream);
        SteamReadTwoValueRecord(stream);
        // This layout stores no cylinder count, so it comes from the spec, and a value outside 1
        // to 64 counts as none.
        const int32_t count =
            legacyPistonCount > 0 && legacyPistonCount <= int32_t(kMaxSavedCylinders) ? legacyPistonCount : 0;
        for (int32_t i = 0; i < count; ++i) {
            SteamReadTwoValueRecord(stream);
            spare.Load(stream);
        }
        ReadSteamU32(stream, shortRead);
        ReadSteamU32(stream, shortRead);
        // Version 1 has no second injector, so injector2 keeps its present value.
        regulator = ReadSteamF32(stream);
        injector = ReadSteamF32(stream);
        blower = ReadSteamF32(stream);
        reservedA = ReadSteamF32(stream);
        reservedB = ReadSteamF32(stream);
    } else {
        stream.SetError(CXResultBadFormat);
    }
    // Runs after a rejected version too, so the chest does not go on with a non-finite regulator.
    if (steamChest)
        steamChest->regulator = std::isfinite(steamChest->regulator) ? steamChest->regulator : 0.0;
}
