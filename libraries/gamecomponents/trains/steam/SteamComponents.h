#pragma once

#include <cstdint>

class CXStream;

// The steam plant of a locomotive, simulated physically: coal burns in the
// firebox, its heat boils water in the boiler, steam passes the regulator into
// the steam chest, the valve gear admits it to the cylinders and the pistons turn
// the driving wheels through the cranks. SI units throughout (kg, m3, K, N/m2, J,
// s). Every gas space reports at least atmospheric pressure, and every divisor
// taken from a spec (volumes, areas, masses, rated pressures) is guarded, so an
// empty or zero configuration gives a cold, still plant instead of NaN.
//
// Each component saves itself as a tagged block (Save/Load): u32 0xfeedceeb, u32
// version, then 32-bit fields; a reader keeps its values on an unknown tag or
// version and replaces invalid fields by fixed defaults.
namespace Steam {

inline constexpr double kGas = 8.3145;
inline constexpr double kMolPerKg = 55.6;
inline constexpr double kAtmosphere = 101325.01;
inline constexpr uint32_t kBlockTag = 0xfeedceeb;

// The water volume factor at a temperature and pressure.
double WaterExpansion(double temperature, double pressure);

} // namespace Steam

class SteamBoiler;

class SteamFirebox
{
public:
    void AddCoal(double m);
    void Burn(double dt, double speed, double cutoff, double chestPressure, double boilerPressure,
              double boilerTemperature);
    double TakeHeatOutput();
    void SetBlower(double setting, double effect);
    void Save(CXStream& stream) const;
    void Load(CXStream& stream);

    double coalMass = 500, reserveFactor = 0.8, blowerSetting = 0, blowerEffect = 0.5, burnRateIdle = 0, burnRate = 0,
           minFireTemperature = 0, maxFireTemperature = 0, fireTemperature = 0, maxCoalMass = 1000, idealCoalMass = 0,
           heatOutput = 0, fuelEnergy = 2.7912e7, fuelSpecificHeat = 1260.0, referenceSpeed = 0, referenceCutoff = 0,
           ratedPressure = 0, fireboxEfficiency = 0.5, heatingSurfaceArea = 5.0, thermalConductivity = 401.0,
           plateThickness = 0.025, draught = 0, burnFactor = 0;
};

class SteamBoiler
{
public:
    double GetFreeVolume() const;
    // Floored at atmospheric pressure (the steam refilled).
    double GetPressure();
    void Heat(double dt, double blowerSetting, double blowerSteamRate, double burnFactor);
    void AddWater(double m, double temperature);
    double GetWaterVolume() const;
    void Save(CXStream& stream) const;
    void Load(CXStream& stream);

    double waterMass = 0, waterTemperature = 0, steamMass = 0, previousTemperature = 0, volume = 0, surfaceArea = 0,
           heatInput = 0, pressure = Steam::kAtmosphere, efficiencyIdle = 0, efficiency = 0, efficiencyMin = 0,
           heatLoss = 0;
};

class SteamChest
{
public:
    double GetPressure();
    void Fill(double dt);
    void Save(CXStream& stream) const;
    void Load(CXStream& stream);

    double steamAmount = 0, volume = 0, temperature = 0, maxFlow = 0, regulator = 0;
    SteamBoiler* boiler = nullptr;
    double superheat = 0;
};

class SteamCylinder
{
public:
    double FrontVolume() const;
    double BackVolume() const;
    // Floored at atmospheric pressure (the side refilled).
    double GetSidePressure(bool front);
    void AccumulatePistonForce();
    // The mean torque of this double-acting cylinder over one turn of its crank
    // (N m), with the chest at an absolute pressure and the valve gear at a
    // signed cut-off: steam admitted to the cut-off, expanded to the end of the
    // stroke and exhausted against the air, on both faces. Taken over the whole
    // turn, it has no dead centre and does not depend on the step size, so an
    // engine at rest with steam in the chest starts.
    double GetMeanTorque(double chestPressure, double cutoff) const;
    // The steam (mol) that one turn of the crank draws from the chest at that
    // pressure, temperature and cut-off: two fillings to the cut-off, less the
    // exhaust steam left in the clearance.
    double GetSteamPerTurn(double chestPressure, double chestTemperature, double cutoff) const;
    void Save(CXStream& stream) const;
    void Load(CXStream& stream);
    // The values of a cylinder made to receive saved data.
    static SteamCylinder ForLoading();

    double pistonArea = 0, totalVolume = 0, minVolume = 0, maxVolume = 0, stroke = 0, pistonPosition = 0,
           crankAngle = 0, spare = 0, frontTemperature = 0, backTemperature = 0, pistonForce = 0, frontSteam = 0,
           backSteam = 0, crankCosine = 0;
};

// The valve gear: the signed cut-off decides, by the piston's place in its stroke,
// which side takes steam from the chest and which exhausts.
class SteamCylinderSet
{
public:
    static constexpr int32_t kMaxCylinders = 10;

    void AddCylinder(SteamCylinder* cylinder);
    void ClearCylinders();
    void Admit();
    void Save(CXStream& stream) const;
    void Load(CXStream& stream);

    SteamCylinder* cylinders[kMaxCylinders] = {};
    SteamChest* steamChest = nullptr;
    float cutoff = 0.7f;
    double spare = 0;
    double valveLap = 0.05;
    int32_t direction = -1;
    int32_t cylinderCount = 0;
};

struct SteamRunningResistance
{
    int32_t axleCount = 4;
    double surfaceArea = 120, gradient = 0, movingFriction = 0.03, airDrag = 0.0017, curveDegree = 0,
           maxAdhesionForce = 40000, secondForceLimit = 30000, slipTractionMultiplier = 0, slipMomentumMultiplier = 0;
};

// The cranks, driving wheels and the car's momentum they imply. A step sums the
// torques on the wheels (the cylinders' mean torque, gravity, running resistance
// and the brakes) and integrates them once over the step against the car's mass
// at the rim.
class SteamRunningGear
{
public:
    static constexpr int32_t kMaxCranks = 10;
    struct Crank
    {
        SteamCylinder* cylinder;
        double offset;
    };

    void AddCrank(SteamCylinder* cylinder, double offset);
    void ClearCranks();
    void SetSpeed(double p, double dt);
    void SetCarMass(double m);
    void Advance(double dt);
    void Step(double dt);
    double GetRunningResistance(double dt) const;
    void Save(CXStream& stream) const;
    void Load(CXStream& stream);

    double weightOnDrivers = 1.0, crankAngle = 0, angularVelocity = 0, wheelDiameter = 0;
    Crank cranks[kMaxCranks] = {};
    double carMass = 0;
    int32_t crankCount = 0;
    double totalAngle = 0, forceAccumulatorA = 0, forceAccumulatorB = 0, handBrakeMaxForce = 1000000,
           handBrakeApplied = 0, brakeFactor = 0.3, brakeDragPerPsi = 400, brakePressurePsi = 0, reserveC = 40000,
           momentum = 0, drivingWheelRatio = 1.0, maxRimSpeed = 0;
    uint8_t slipping = 0;
    SteamRunningResistance resistance;
    // Set by the controls before each step (not saved): the chest's absolute
    // pressure and the valve gear's signed cut-off that drive the cylinders.
    double chestPressure = Steam::kAtmosphere, cutoff = 0;
};

// Safety valves and the fusible plug.
class SteamReliefValve
{
public:
    SteamReliefValve(SteamBoiler* boiler, double setPressure, double blowdown, double flow)
        : boiler(boiler), setPressure(setPressure), flow(flow), blowdown(blowdown)
    {
    }
    void Step(double dt);

    SteamBoiler* boiler;
    double setPressure;
    double flow;
    double blowdown;
    uint8_t open = 0;
};

// Records of an older save layout, kept only so their data can be read.
struct SteamWaterTank
{
    double GetPressure() const;
    void SetSaturatedVapour(double p);
    void Load(CXStream& stream);

    double airMass = 0, waterVolume = 0, vapourMass = 0, totalVolume = 0, temperature = 300;
};

struct SteamPressureRegulator
{
    void Step(double dt);

    double rate = 0, onPressure = 0;
    uint8_t active = 0;
    double hysteresis = 0;
    uint8_t mode = 3;
    double targetPressure = 0, transferred = 0;
    SteamWaterTank* tank = nullptr;
};

struct SteamTankLink
{
    double rate = 0;
    uint8_t mode = 3;
    double cleared = 0;
    SteamWaterTank* tankA = nullptr;
    SteamWaterTank* tankB = nullptr;
};

// An untagged two-value record of the older layout.
void SteamReadTwoValueRecord(CXStream& stream);
