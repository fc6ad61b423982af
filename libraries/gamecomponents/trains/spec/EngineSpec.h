#pragma once

#include <memory>
#include <vector>

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "tables/CurveTable2D.h"

class CarControls;
class TrainCarPhysics;

// The brake equipment, motor and power tables of an engine asset, read once from
// its configuration (MarkChanged) and shared by every car that uses it. Missing
// tags read as their defaults; a missing container leaves every value of it at its
// default and an empty power table gives no traction. Specs are held through
// shared pointers: each car's controls keep theirs while they live, and a re-read
// (ReplaceConfig) changes the values in place for every holder.
class EngineSpec : public std::enable_shared_from_this<EngineSpec>
{
public:
    // Opening sizes of the brake valves ("flowsize", scaled).
    struct FlowSizes
    {
        float trainbrakepipe = 0, epreservoir = 0, no3pipe = 0, no4pipe = 0, auxreservoirvent = 0, auxreservoir_no3 = 0,
              auxreservoir_trainbrakepipe = 0, autobrakecylindervent = 0, auxreservoir_autobrakecylinder = 0,
              equaliser_mainreservoir = 0, equaliservent = 0, equaliserventhandleoff = 0, equaliserventemergency = 0,
              no3pipevent = 0, no3pipe_mainreservoir = 0, compressor = 0, trainbrakepipe_reservoir = 0,
              trainbrakepipevent = 0, no3pipe_autobrakecylinder = 0, epreservoirpipe_autobrakecylinder = 0,
              mainreservoir_ep = 0, vacuumbrakepipe = 0, vacuumbrakepipereleasevent = 0, vacuumbrakepipevent = 0,
              vacuumbrakereservoir_vacuumbrakepipe = 0, vacuumbrakecylinder_vacuumbrakepipe = 0,
              highspeedexhauster_vacuumbrakepipe = 0;
    };
    // Volumes in cubic metres ("volume", scaled).
    struct Volumes
    {
        float trainbrakepipe = 0, epreservoir = 0, no3pipe = 0, no4pipe = 0, auxreservoir = 0, autobrakecylinder = 0,
              mainreservoir = 0, equaliser = 0, independantbrakecylinder = 0, vacuumbrakepipe = 0,
              vacuumbrakereservoir = 0, vacuumbrakecylinder = 0;
    };
    // Pressures in the brake model's unit ("pressure", scaled).
    struct Pressures
    {
        float compressor = 0, mainreservoir = 0, brakepipe = 0, brakeinitial = 0, brakefull = 0, indbrakefull = 0,
              highspeedexhauster = 0, trainbrakepipe_start = 0, epreservoirpipe_start = 0, no3pipe_start = 0,
              no4pipe_start = 0, auxreservoir_start = 0, autobrakecylinder_start = 0, vacuumbrakepipe_start = 0,
              vacuumbrakereservoir_start = 0, vacuumbrakecylinder_start = 0, mainreservoir_start = 0,
              equaliser_start = 0, independantbrakecylinder_start = 0;
    };
    struct Motor
    {
        float resistance = 0;
        float maxvoltage = 0;
        float maxspeed = 0;
        float brakeratio = 20420;
        float maxAccel = 1000000;
        float maxDecel = 1000000;
        float throttleNotches = 8;
        double axleCount = 4;
        double surfaceArea = 120;
        double movingFrictionCoefficient = 0.03;
        double airDragCoefficient = 0.0017;
        double drivingWheelWeightRatio = 1.0;
    };

    EngineSpec(const KUID& kuid, TagContainer config, float buildNumber);
    virtual ~EngineSpec() = default;
    EngineSpec(const EngineSpec&) = delete;
    EngineSpec& operator=(const EngineSpec&) = delete;

    // First-use initialisation: reads every value from the configuration.
    virtual void MarkChanged();
    virtual bool IsSteam() const { return false; }
    // Controls for the car, or null when they refuse this spec.
    virtual std::unique_ptr<CarControls> CreateControls(TrainCarPhysics& physics);
    // The configuration becomes a deep copy of config and is read again.
    void ReplaceConfig(const TagContainer& config);

    bool IsBuildBelow(float build) const;
    bool IsBuildAtLeast(float build) const { return !IsBuildBelow(build); }

    const KUID& GetKUID() const { return m_kuid; }
    const TagContainer& GetConfig() const { return m_config; }
    bool IsChanged() const { return m_changed; }

    FlowSizes flow;
    Volumes volume;
    Pressures pressure;
    Motor motor;
    float fuel = 0;
    float fullLoadForce = 120000;
    CurveTable2D throttlePower;
    CurveTable2D dynamicBrake;
    float autopilotStopDistance = 5;
    float autopilotCrawlDistance = 20;
    float autopilotCautionSpeedMultiplier = 0.5f;
    float throttleAdjustmentRate = 0.01f;

protected:
    KUID m_kuid;
    TagContainer m_config;
    float m_buildNumber = 0;
    bool m_changed = false;
};

// An engine spec with a steam plant: the "steam" container, values kept as f64.
class SteamEngineSpec : public EngineSpec
{
public:
    struct Steam
    {
        double boilerVolume = 0, minimumVolume = 0, maximumVolume = 0, fusiblePlugVolume = 0;
        double waterInjectorRate = 3, waterInjectorRate2 = 0, initialBoilerTemperature = 423;
        double safetyValveLowPressure = 0, safetyValveLowFlow = 0.5, safetyValveHighPressure = 0,
               safetyValveHighFlow = 1;
        double maxCoalMass = 1000, maxFireTemperature = 1300, minFireTemperature = 500, shovelCoalMass = 5;
        double burnRate = 0.5, burnRateIdle = 0.01, fuelEnergy = 27912000, fuelSpecificHeatCapacity = 1260;
        double fireboxEfficiency = 0.75, pistonVolumeMin = 0, pistonVolumeMax = 0, pistonArea = 0;
        int32_t numberCylinders = 2, numberPowerStrokes = 2;
        double blowerWaterRate = 0, boilerEfficiencyIdle = 0.75, boilerEfficiency = 0.5, boilerEfficiencyMin = 0.25;
        double speed = 10, cutoff = 0.4, idealCoalMass = 500, fireboxHeatingSurfaceArea = 20,
               fireboxThermalConductivity = 10, fireboxPlateThickness = 0.016;
        double startingCoal = 500, startingWater = 0, startingBoilerSteam = 10, steamChestVolume = 0.25,
               steamChestMaxFlow = 150, valveLapPercent = 0.05, blowerEffect = 0.5, handBrakeMaxForce = 1000,
               superHeatingConstant = 100, tractiveEffortConstant = 0.8, boilerHeatLoss = 2, blowerMaxFlow = 2.5;
        int32_t legacyPistonCount = 2;
    };

    using EngineSpec::EngineSpec;

    void MarkChanged() override;
    bool IsSteam() const override { return true; }
    std::unique_ptr<CarControls> CreateControls(TrainCarPhysics& physics) override;

    Steam steam;
    std::vector<float> pistonOffsets;
    double pistonStroke = 0;
    int32_t coincidentStrokes = 0;
    double initialSteamChestContents = 0;
    double steamChestTemperature = 0;
    bool speedGiven = false;
};
