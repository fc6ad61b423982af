/*
 * Turns an engine asset's tag configuration into plain numbers for the physics and creates the
 * controls that use them. The base MarkChanged fills the brake records through tables of tag names
 * and members, then reads the motor, the power curves and the autopilot limits; the steam version
 * runs the base first and adds the "steam" container. Float tags read one at a time pass through
 * ReadFloat, which keeps infinities and NaN out. Assets below build 2.8 get unit conversions and
 * some fixed values on the way. A spec must be owned by a shared pointer before CreateControls is
 * called.
 */
#include "spec/EngineSpec.h"

#include <cmath>

#include "controls/EngineControls.h"
#include "math/CXBuildHundredths.h"
#include "steam/SteamEngineControls.h"

namespace {

// Pairs a tag name with a pointer to the member it fills, so one loop can serve records of
// different types.
template <typename Record>
struct FloatTag
{
    const char* name;
    float Record::*field;
};

// A value that is no finite number (a literal too large for a float reads as
// infinity) counts as absent: the physics fed one only ever makes undefined numbers.
float Finite(float value, float fallback)
{
    if (std::isfinite(value))
        return value;
    // A fallback that is itself infinite or NaN gives way to zero, so the result is finite for
    // every pair of arguments.
    return std::isfinite(fallback) ? fallback : 0.0f;
}

// The fallback serves twice: for a tag that is missing and for one whose value is not finite.
float ReadFloat(const TagContainer& container, const char* name, float fallback)
{
    return Finite(container.GetFloat(name, fallback), fallback);
}

// Reads each tag of a scaled container into its field (default 0 when missing).
template <typename Record, size_t N>
void ReadScaled(const TagContainer& container, Record& record, const FloatTag<Record> (&tags)[N])
{
    // The container's own "scale" tag applies to each of its values: with a scale of 0.001 a tag
    // of 5 is stored as 0.005, and without the tag it stays 5. A product too large for a float is
    // stored as 0.
    const float scale = ReadFloat(container, "scale", 1.0f);
    for (const FloatTag<Record>& tag : tags)
        record.*tag.field = Finite(ReadFloat(container, tag.name, 0.0f) * scale, 0.0f);
}

using FS = EngineSpec::FlowSizes;
// A member of the record is filled only if it has a row here; a new member without one keeps its
// initial 0.
const FloatTag<FS> kFlowTags[] = {
    {"trainbrakepipe", &FS::trainbrakepipe},
    {"epreservoir", &FS::epreservoir},
    {"no3pipe", &FS::no3pipe},
    {"no4pipe", &FS::no4pipe},
    {"auxreservoirvent", &FS::auxreservoirvent},
    {"auxreservoir_no3", &FS::auxreservoir_no3},
    {"auxreservoir_trainbrakepipe", &FS::auxreservoir_trainbrakepipe},
    {"autobrakecylindervent", &FS::autobrakecylindervent},
    {"auxreservoir_autobrakecylinder", &FS::auxreservoir_autobrakecylinder},
    {"equaliser_mainreservoir", &FS::equaliser_mainreservoir},
    {"equaliservent", &FS::equaliservent},
    {"equaliserventhandleoff", &FS::equaliserventhandleoff},
    {"equaliserventemergency", &FS::equaliserventemergency},
    {"no3pipevent", &FS::no3pipevent},
    {"no3pipe_mainreservoir", &FS::no3pipe_mainreservoir},
    {"compressor", &FS::compressor},
    {"trainbrakepipe_reservoir", &FS::trainbrakepipe_reservoir},
    {"trainbrakepipevent", &FS::trainbrakepipevent},
    {"no3pipe_autobrakecylinder", &FS::no3pipe_autobrakecylinder},
    {"epreservoirpipe_autobrakecylinder", &FS::epreservoirpipe_autobrakecylinder},
    {"mainreservoir_ep", &FS::mainreservoir_ep},
    {"vacuumbrakepipe", &FS::vacuumbrakepipe},
    {"vacuumbrakepipereleasevent", &FS::vacuumbrakepipereleasevent},
    {"vacuumbrakepipevent", &FS::vacuumbrakepipevent},
    {"vacuumbrakereservoir_vacuumbrakepipe", &FS::vacuumbrakereservoir_vacuumbrakepipe},
    {"vacuumbrakecylinder_vacuumbrakepipe", &FS::vacuumbrakecylinder_vacuumbrakepipe},
    {"highspeedexhauster_vacuumbrakepipe", &FS::highspeedexhauster_vacuumbrakepipe},
};

using VO = EngineSpec::Volumes;
// The strings are lookup keys and must keep their exact spelling, "independantbrakecylinder"
// included: a name that is not found reads as 0 without an error.
const FloatTag<VO> kVolumeTags[] = {
    {"trainbrakepipe", &VO::trainbrakepipe},
    {"epreservoir", &VO::epreservoir},
    {"no3pipe", &VO::no3pipe},
    {"no4pipe", &VO::no4pipe},
    {"auxreservoir", &VO::auxreservoir},
    {"autobrakecylinder", &VO::autobrakecylinder},
    {"mainreservoir", &VO::mainreservoir},
    {"equaliser", &VO::equaliser},
    {"independantbrakecylinder", &VO::independantbrakecylinder},
    {"vacuumbrakepipe", &VO::vacuumbrakepipe},
    {"vacuumbrakereservoir", &VO::vacuumbrakereservoir},
    {"vacuumbrakecylinder", &VO::vacuumbrakecylinder},
};

using PR = EngineSpec::Pressures;
// The "_start" values take the same scale as the others, so starting pressures and limits stay in
// one unit.
const FloatTag<PR> kPressureTags[] = {
    {"compressor", &PR::compressor},
    {"mainreservoir", &PR::mainreservoir},
    {"brakepipe", &PR::brakepipe},
    {"brakeinitial", &PR::brakeinitial},
    {"brakefull", &PR::brakefull},
    {"indbrakefull", &PR::indbrakefull},
    {"highspeedexhauster", &PR::highspeedexhauster},
    {"trainbrakepipe_start", &PR::trainbrakepipe_start},
    {"epreservoirpipe_start", &PR::epreservoirpipe_start},
    {"no3pipe_start", &PR::no3pipe_start},
    {"no4pipe_start", &PR::no4pipe_start},
    {"auxreservoir_start", &PR::auxreservoir_start},
    {"autobrakecylinder_start", &PR::autobrakecylinder_start},
    {"vacuumbrakepipe_start", &PR::vacuumbrakepipe_start},
    {"vacuumbrakereservoir_start", &PR::vacuumbrakereservoir_start},
    {"vacuumbrakecylinder_start", &PR::vacuumbrakecylinder_start},
    {"mainreservoir_start", &PR::mainreservoir_start},
    {"equaliser_start", &PR::equaliser_start},
    {"independantbrakecylinder_start", &PR::independantbrakecylinder_start},
};

// Build numbers compare in hundredths, as the asset's "holvar-build" is written.
int64_t BuildHundredths(float build)
{
    // Summed in double and held in 64 bits, unlike CXBuildHundredths: builds
    // past 2.1e7 still order by their value in the engine's comparison.
    return CXTruncateWithinRange<int64_t>(double(build) * 100.0 + 0.005);
}

} // namespace

// Reads no values yet: until MarkChanged runs, the members hold their initialisers and IsChanged
// is false. A virtual call from here would reach only the base reader, even for a steam spec.
EngineSpec::EngineSpec(const KUID& kuid, TagContainer config, float buildNumber)
    : m_kuid(kuid), m_config(std::move(config)), m_buildNumber(buildNumber)
{
}

bool EngineSpec::IsBuildBelow(float build) const
{
    // Both sides become whole hundredths, because 2.8 has no exact float: it is held as about
    // 2.79999995, which gives 279.999995, plus 0.005 is just over 280, and truncates to 280. An
    // asset of build 2.8 is therefore not below 2.8.
    return BuildHundredths(m_buildNumber) < BuildHundredths(build);
}

// Assigns the plain numbers again on each run, missing tags included, so a re-read leaves no
// number of the earlier configuration behind.
void EngineSpec::MarkChanged()
{
    const TagContainer& c = m_config;
    flow = FlowSizes{};
    volume = Volumes{};
    pressure = Pressures{};
    ReadScaled(c.GetSoup("flowsize"), flow, kFlowTags);
    ReadScaled(c.GetSoup("volume"), volume, kVolumeTags);
    ReadScaled(c.GetSoup("pressure"), pressure, kPressureTags);
    {
        const TagContainer mass = c.GetSoup("mass");
        // The mass container has a scale of its own: a fuel of 2 with a scale of 1000 gives 2000.
        fuel = Finite(ReadFloat(mass, "fuel", 0.0f) * ReadFloat(mass, "scale", 1.0f), 0.0f);
    }

    const TagContainer m = c.GetSoup("motor");
    motor.resistance = ReadFloat(m, "resistance", 0.0f);
    motor.maxvoltage = ReadFloat(m, "maxvoltage", 0.0f);
    motor.maxspeed = ReadFloat(m, "maxspeed", 0.0f);
    // No tag is read for this one; each read sets the same value.
    fullLoadForce = 120000.0f;
    motor.brakeratio = ReadFloat(m, "brakeratio", 20420.0f);
    motor.maxAccel = ReadFloat(m, "max-accel", 1000000.0f);
    motor.maxDecel = ReadFloat(m, "max-decel", 1000000.0f);
    motor.throttleNotches = ReadFloat(m, "throttle-notches", 8.0f);
    motor.axleCount = ReadFloat(m, "axle-count", 4.0f);
    motor.surfaceArea = ReadFloat(m, "surface-area", 120.0f);
    motor.movingFrictionCoefficient = ReadFloat(m, "moving-friction-coefficient", 0.03f);
    motor.airDragCoefficient = ReadFloat(m, "air-drag-coefficient", 0.0017f);
    motor.drivingWheelWeightRatio = ReadFloat(m, "driving-wheel-weight-ratio", 1.0f);
    // The size of the value decides whether it is converted: in a build 2.7 asset a max-accel of
    // 5000 becomes 22500, while 6000 and the default of 1000000 stay as they are.
    if (IsBuildBelow(2.8f)) {
        // Older assets gave these limits in a smaller unit.
        if (motor.maxAccel < 6000.0f)
            motor.maxAccel *= 4.5f;
        // The threshold is higher than for max-accel: 8000 becomes 36000 here but would stay 8000
        // there.
        if (motor.maxDecel < 10000.0f)
            motor.maxDecel *= 4.5f;
    }

    throttlePower.LoadFromSoup(c.GetSoup("throttle-power"));
    dynamicBrake.LoadFromSoup(c.GetSoup("dynamic-brake"));

    autopilotStopDistance = ReadFloat(c, "autopilot-stop-distance", 5.0f);
    // The negated test puts zero, negative and undefined values alike on the lower limit; the
    // limits below work the same way.
    if (!(autopilotStopDistance > 0.5f))
        autopilotStopDistance = 0.5f;
    autopilotCrawlDistance = ReadFloat(c, "autopilot-crawl-distance", 20.0f);
    if (!(autopilotCrawlDistance > 1.0f))
        autopilotCrawlDistance = 1.0f;
    autopilotCautionSpeedMultiplier = ReadFloat(c, "autopilot-caution-speed-multiplier", 0.5f);
    // Kept within 0.1 to 1: a tag of 0.05 gives 0.1, and 1.5 gives 1, so caution never raises the
    // speed.
    if (!(autopilotCautionSpeedMultiplier > 0.1f))
        autopilotCautionSpeedMultiplier = 0.1f;
    else if (autopilotCautionSpeedMultiplier >= 1.0f)
        autopilotCautionSpeedMultiplier = 1.0f;
    throttleAdjustmentRate = ReadFloat(c, "throttle-adjustment-rate", 0.01f);
    if (!(throttleAdjustmentRate >= 0.01f))
        throttleAdjustmentRate = 0.01f;

    m_changed = true;
}

void EngineSpec::ReplaceConfig(const TagContainer& config)
{
    // The copy comes first, since MarkChanged reads from m_config. That call is virtual, so a
    // steam spec reads its steam values again too. Nothing here takes a lock, so callers must keep
    // other threads from reading the spec meanwhile.
    m_config.CopyFrom(config);
    m_changed = false;
    MarkChanged();
}

std::unique_ptr<CarControls> EngineSpec::CreateControls(TrainCarPhysics& physics)
{
    auto controls = std::make_unique<EngineControls>(physics);
    // The controls receive a shared pointer to this spec, which only works when a shared pointer
    // already owns it. If they refuse the spec, they are destroyed on return and the caller gets
    // null.
    if (!controls->SetSpec(shared_from_this()))
        return nullptr;
    return controls;
}

// The order of the reads matters: many defaults are computed from values read earlier, such as the
// boiler volume, the coal mass and the number of piston offsets.
void SteamEngineSpec::MarkChanged()
{
    EngineSpec::MarkChanged();
    const TagContainer s = m_config.GetSoup("steam");
    const bool legacy = IsBuildBelow(2.8f);
    // Values pass through a float before they are widened, defaults included, so 0.016 is held as
    // about 0.01600000076.
    auto get = [&s](const char* name, double fallback) { return double(ReadFloat(s, name, float(fallback))); };
    Steam& v = steam;
    v.boilerVolume = get("boiler-volume", 0.0);
    if (legacy)
        v.boilerVolume /= 1000.0; // given in litres
    // These defaults need the boiler volume in its final unit. A volume of 5 gives 4000, 4500 and
    // a fusible plug volume of 3750; a legacy asset that says 5000 has been divided down to the
    // same 5 by now.
    v.minimumVolume = get("minimum-volume", v.boilerVolume * 800.0);
    v.maximumVolume = get("maximum-volume", v.boilerVolume * 900.0);
    v.fusiblePlugVolume = get("fusible-plug-volume", v.boilerVolume * 750.0);
    v.waterInjectorRate = get("water-injector-rate", 3.0);
    v.waterInjectorRate2 = get("water-injector-rate2", 0.0);
    v.initialBoilerTemperature = get("initial-boiler-temperature", 423.0);
    // Legacy assets get a floor, so even the default of 423 is raised to 450.
    if (legacy && v.initialBoilerTemperature < 450.0)
        v.initialBoilerTemperature = 450.0;
    v.safetyValveLowPressure = get("safety-valve-low-pressure", 0.0);
    // For legacy assets the tag is ignored, not just defaulted; the high flow, burn rates and fuel
    // energy below follow the same rule.
    v.safetyValveLowFlow = legacy ? 0.5 : get("safety-valve-low-flow", 0.5);
    v.safetyValveHighPressure = get("safety-valve-high-pressure", 0.0);
    v.safetyValveHighFlow = legacy ? 1.0 : get("safety-valve-high-flow", 1.0);
    v.maxCoalMass = get("max-coal-mass", 1000.0);
    v.maxFireTemperature = get("max-fire-temperature", 1300.0);
    v.minFireTemperature = get("min-fire-temperature", 500.0);
    v.shovelCoalMass = get("shovel-coal-mass", 5.0);
    v.burnRate = legacy ? 0.5 : get("burn-rate", 0.5);
    v.burnRateIdle = legacy ? 0.01 : get("burn-rate-idle", 0.01);
    v.fuelEnergy = legacy ? 27912000.0 : get("fuel-energy", 27912000.0);
    v.fuelSpecificHeatCapacity = get("fuel-specific-heat-capacity", 1260.0);
    v.fireboxEfficiency = get("firebox-efficiency", 0.75);
    v.pistonVolumeMin = get("piston-volume-min", 0.0);
    v.pistonVolumeMax = get("piston-volume-max", 0.0);
    // Must come before the stroke is computed, which divides the volume difference by the area:
    // volumes of 0.01 and 0.07 over an area of 0.12 give a stroke of 0.5.
    if (legacy) {
        v.pistonVolumeMin /= 1000.0;
        v.pistonVolumeMax /= 1000.0;
    }
    v.pistonArea = get("piston-area", 0.0);
    // A piston without area has no stroke (rather than a division by zero).
    pistonStroke = v.pistonArea > 0.0 ? (v.pistonVolumeMax - v.pistonVolumeMin) / v.pistonArea : 0.0;
    // Emptied first, so offsets from an earlier read cannot carry over.
    pistonOffsets.clear();
    s.GetFloatArray("piston-angular-offsets", pistonOffsets);
    // The cap also bounds the pair search below, to 2016 comparisons for 64 offsets.
    if (pistonOffsets.size() > 64)
        pistonOffsets.resize(64);
    v.numberCylinders = s.GetInt("number-cylinders", 2);
    v.numberPowerStrokes = s.GetInt("number-power-strokes", legacy ? 1 : 2);
    coincidentStrokes = 0;
    if (pistonOffsets.empty()) {
        // Two cylinders with their cranks half a turn apart.
        pistonOffsets.push_back(0.0f);
        pistonOffsets.push_back(3.1415927f);
    } else {
        // Counts pairs of exactly equal offsets. With 0, 0, 1.57, 1.57 there are two pairs, and
        // with two power strokes the result is 4; three equal offsets alone make three pairs.
        int32_t pairs = 0;
        for (size_t i = 0; i < pistonOffsets.size(); ++i)
            for (size_t j = i + 1; j < pistonOffsets.size(); ++j)
                if (pistonOffsets[i] == pistonOffsets[j])
                    ++pairs;
        coincidentStrokes = v.numberPowerStrokes * pairs;
    }
    v.blowerWaterRate = get("blower-water-rate", 0.0);
    // These three tag names are spelled "efficency"; with another spelling the lookup would miss
    // the tag and take the default.
    v.boilerEfficiencyIdle = get("boiler-efficency-idle", 0.75);
    v.boilerEfficiency = get("boiler-efficency", 0.5);
    v.boilerEfficiencyMin = get("boiler-efficency-min", 0.25);
    // Kept apart from the value, because a given speed of 10 looks the same as the default.
    speedGiven = s.HasTag("speed");
    v.speed = get("speed", 10.0);
    v.cutoff = get("cutoff", 0.4);
    // Half the maximum when missing: 1000 gives 500, which then also becomes the default for the
    // starting coal.
    v.idealCoalMass = get("ideal-coal-mass", v.maxCoalMass * 0.5);
    v.fireboxHeatingSurfaceArea = get("firebox-heating-surface-area", 20.0);
    v.fireboxThermalConductivity = get("firebox-thermal-conductivity", 10.0);
    v.fireboxPlateThickness = get("firebox-plate-thickness", 0.016);
    v.startingCoal = get("starting-coal", v.idealCoalMass);
    v.startingWater = get("starting-water", v.boilerVolume * 850.0);
    v.startingBoilerSteam = get("starting-boiler-steam", 10.0);
    initialSteamChestContents = 0.0;
    v.steamChestVolume = get("steam-chest-volume", 0.25);
    v.steamChestMaxFlow = get("steam-chest-max-flow", 150.0);
    v.valveLapPercent = get("valve-lap-percent", 0.05);
    v.blowerEffect = get("blower-effect", 0.5);
    v.handBrakeMaxForce = get("hand-brake-max-force", 1000.0);
    v.superHeatingConstant = get("super-heating-constant", 100.0);
    // Derived, not read: the defaults give 100 + 423 = 523, or 550 for a legacy asset after its
    // floor of 450.
    steamChestTemperature = v.superHeatingConstant + v.initialBoilerTemperature;
    // Counts the offsets after the default pair has been filled in, so an asset without offsets
    // gets 0.4 * 2 = 0.8.
    v.tractiveEffortConstant = get("tractive-effort-constant", 0.4 * double(pistonOffsets.size()));
    v.boilerHeatLoss = get("boiler-heat-loss", 2.0);
    v.blowerMaxFlow = get("blower-max-flow", 2.5);
    v.legacyPistonCount = s.GetInt("legacy-piston-count", int32_t(pistonOffsets.size()));
}

std::unique_ptr<CarControls> SteamEngineSpec::CreateControls(TrainCarPhysics& physics)
{
    // Steam controls take the place of the base class's; ownership and refusal work as in the base
    // version.
    auto controls = std::make_unique<SteamEngineControls>(physics);
    if (!controls->SetSpec(shared_from_this()))
        return nullptr;
    return controls;
}
