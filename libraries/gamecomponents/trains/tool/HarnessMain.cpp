// The trains' command-line harness: runs a five-car consist on a 1 % grade with
// the engine "config.txt" files it is given, and prints what the brakes, the
// compressor, the two physics models and the steam plant do.
//
//   vosk-trains-harness --diesel FILE --wagon FILE --steam FILE [--seconds N]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "HarnessConsist.h"
#include "controls/BrakeUnits.h"
#include "controls/EngineControls.h"
#include "physics/TrainCarPhysicsCore.h"
#include "spec/EngineSpec.h"
#include "steam/SteamEngineControls.h"
#include "streams/CXStreamDynamicBuffer.h"

namespace {

// Stage times become step numbers through this: 30 / 0.1f rounds to 300 in float, so the loops
// compare whole steps and not accumulated time.
constexpr float kStep = 0.1f;
constexpr double kGrade = 0.01;

struct Options
{
    std::string diesel, wagon, steam;
    double seconds = 600.0;
};

// Takes flag and value pairs in any order; a repeated flag keeps its last value. An unknown word,
// or a flag with nothing after it, reaches the final else and fails the whole parse.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--diesel") && hasValue)
            options.diesel = argv[++i];
        else if (!std::strcmp(argv[i], "--wagon") && hasValue)
            options.wagon = argv[++i];
        else if (!std::strcmp(argv[i], "--steam") && hasValue)
            options.steam = argv[++i];
        else if (!std::strcmp(argv[i], "--seconds") && hasValue)
            options.seconds = std::atof(argv[++i]);
        else
            return false;
    }
    // atof gives 0 for text that is not a number, so the lower bound also rejects a mistyped
    // --seconds. The upper bound keeps a run to about 864000 steps, well within an int.
    return !options.diesel.empty() && !options.wagon.empty() && !options.steam.empty() && options.seconds > 0.0 &&
           options.seconds <= 86400.0;
}

// Adds the loco first and four wagons behind it, which is why callers read the loco as Vehicle(0).
// With a 120000 loco the masses sum to 120000 + 4 * 60000 = 360000. The model goes on to Assemble:
// 1 in RunDCC, 2 in the other runs.
void BuildConsist(HarnessConsist& consist, const std::shared_ptr<EngineSpec>& loco,
                  const std::shared_ptr<EngineSpec>& wagon, double locoMass, int32_t model)
{
    HarnessVehicle& engine = consist.AddVehicle("loco", locoMass, loco, true, 20.0f);
    engine.SetMaximumTractiveEffort(250000.0);
    engine.SetWheelDiameter(1.6f);
    for (int i = 1; i <= 4; ++i)
        consist.AddVehicle("car" + std::to_string(i), 60000.0, wagon, false, 15.0f);
    consist.SetGradient(kGrade);
    consist.Assemble(model);
}

// Prints one row for the train and one per car, front first. The main reservoir appears only when
// the lead vehicle's controls are EngineControls. Every vehicle must have its controls by now, as
// the loop reads straight through c.
void PrintPressures(HarnessConsist& consist, double t)
{
    std::printf("t=%.0f speed=%.2f", t, consist.Speed());
    if (auto* engine = dynamic_cast<EngineControls*>(consist.Vehicle(0).GetControls()))
        std::printf(" mr=%.1f", PressureToGaugePsi(engine->mainReservoir.GetPressure()));
    std::printf("\n");
    for (size_t i = 0; i < consist.Count(); ++i) {
        const CarControls* c = consist.Vehicle(i).GetControls();
        std::printf("  car %zu bp=%.1f bc=%.1f\n", i, PressureToGaugePsi(c->brakePipe.GetPressure()),
                    PressureToGaugePsi(GetBrakeCylinderPressure(*c)));
    }
}

// The realistic model: brakes held, then power up the grade, service brake,
// release, half power and an emergency stop.
void RunDiesel(const Options& o, const std::shared_ptr<EngineSpec>& diesel, const std::shared_ptr<EngineSpec>& wagon)
{
    std::printf("== diesel realistic\n");
    HarnessConsist consist;
    BuildConsist(consist, diesel, wagon, 120000.0, 2);
    TrainControls& train = consist.Train();
    // Fetched after BuildConsist, once the loco has its spec. The run requires a lead vehicle with
    // EngineControls, since the pointer is used directly from here on.
    auto* engine = dynamic_cast<EngineControls*>(consist.Vehicle(0).GetControls());
    train.SetTrainBrakes(2.0f);
    uint8_t running = engine->compressorRunning;
    // Rounded, not truncated: 0.1f is slightly above 0.1, so 600 / 0.1f comes out just under 6000
    // and a plain int cast would lose a step.
    const int steps = int(std::lround(o.seconds / kStep));
    double slipAtPower = 0.0;
    // The inclusive bound gives the end time its own row: with 600 seconds, n = 6000 prints t=600
    // and then steps once more. Stage times are fixed, so a 300 second run ends before the release
    // at 360.
    for (int n = 0; n <= steps; ++n) {
        const double t = n * kStep;
        if (n == int(30 / kStep)) {
            train.SetTrainBrakes(0.0f);
            train.SetReverser(2);
            train.throttle = 1.0f;
        } else if (n == int(240 / kStep)) {
            // Read before the throttle closes, so it is the tally at the end of the full power
            // stage. It stays 0 if the run ends before 240 seconds.
            slipAtPower = train.wheelSlipTally;
            train.throttle = 0.0f;
            train.SetTrainBrakes(1.5f);
        } else if (n == int(360 / kStep)) {
            train.SetTrainBrakes(0.0f);
        } else if (n == int(420 / kStep)) {
            train.throttle = 0.5f;
        } else if (n == int(540 / kStep)) {
            train.throttle = 0.0f;
            train.SetTrainBrakes(4.0f);
        }
        // The row comes before the step, so at t=30 the new settings are in place but no step has
        // acted on them yet.
        if (n % int(30 / kStep) == 0)
            PrintPressures(consist, t);
        consist.Step(kStep);
        // The step has already run, so a switch during n = 300 is stamped 30.1. Storing the new
        // state makes each change print once.
        if (engine->compressorRunning != running) {
            running = engine->compressorRunning;
            std::printf("compressor %s t=%.1f mr=%.1f\n", running ? "cut-in" : "cut-out", t + kStep,
                        PressureToGaugePsi(engine->mainReservoir.GetPressure()));
        }
    }
    std::printf("slip tally at power=%.0f end=%.0f\n", slipAtPower, double(train.wheelSlipTally));
    std::printf("distance=%.1f\n", consist.Distance());
}

// The simple model: the throttle sets a speed the train approaches.
void RunDCC(const Options& o, const std::shared_ptr<EngineSpec>& diesel, const std::shared_ptr<EngineSpec>& wagon)
{
    std::printf("== diesel dcc\n");
    HarnessConsist consist;
    BuildConsist(consist, diesel, wagon, 120000.0, 1);
    TrainControls& train = consist.Train();
    train.SetTrainBrakes(0.0f);
    train.SetReverser(2);
    const int steps = int(std::lround(o.seconds / kStep));
    const double maxspeed = diesel->motor.maxspeed;
    // Kept beside train.throttle because the printed target is worked out from it. 0.6 squared
    // gives 0.36 of maxspeed and 0.3 squared gives 0.09, so halving the throttle quarters the
    // target.
    float throttle = 0.6f;
    train.throttle = throttle;
    for (int n = 0; n <= steps; ++n) {
        if (n == steps / 2) {
            throttle = 0.3f;
            train.throttle = throttle;
        }
        const int sinceChange = n >= steps / 2 ? n - steps / 2 : n;
        // Rows come every 5 seconds for the first 30 after the start and after the throttle
        // change, otherwise every 30. The 5 second test uses n, so rows keep to run time: with
        // 6050 steps the change is at 3025 and the next row at 3050.
        const bool early = sinceChange < int(30 / kStep) && n % int(5 / kStep) == 0;
        if (early || n % int(30 / kStep) == 0)
            std::printf("t=%.0f target=%.2f speed=%.2f\n", n * kStep, double(throttle * throttle) * maxspeed,
                        consist.Speed());
        consist.Step(kStep);
    }
}

// Goes on past a mismatch so that every differing field is printed. The counts are added to and
// not reset, so the caller starts them at zero. The saved plant must be a, because piston
// positions are not treated alike on both sides.
bool SteamFieldsEqual(const SteamEngineControls& a, const SteamEngineControls& b, int& equal, int& differ)
{
    auto same = [&](const char* what, double x, double y) {
        // Narrowing to float lets doubles that differ only past single precision count as equal.
        // Two NaNs need their own test, since NaN is unequal to itself.
        if (float(x) == float(y) || (std::isnan(x) && std::isnan(y))) {
            ++equal;
        } else {
            ++differ;
            std::printf("  field %s differs: %g / %g\n", what, x, y);
        }
    };
    const SteamFirebox &f = *a.firebox, &g = *b.firebox;
    same("coalMass", f.coalMass, g.coalMass);
    same("reserveFactor", f.reserveFactor, g.reserveFactor);
    same("blowerSetting", f.blowerSetting, g.blowerSetting);
    same("blowerEffect", f.blowerEffect, g.blowerEffect);
    same("burnRateIdle", f.burnRateIdle, g.burnRateIdle);
    same("burnRate", f.burnRate, g.burnRate);
    same("idealCoalMass", f.idealCoalMass, g.idealCoalMass);
    same("fuelSpecificHeat", f.fuelSpecificHeat, g.fuelSpecificHeat);
    same("ratedPressure", f.ratedPressure, g.ratedPressure);
    same("minFireTemperature", f.minFireTemperature, g.minFireTemperature);
    same("maxFireTemperature", f.maxFireTemperature, g.maxFireTemperature);
    same("fireTemperature", f.fireTemperature, g.fireTemperature);
    same("maxCoalMass", f.maxCoalMass, g.maxCoalMass);
    same("heatOutput", f.heatOutput, g.heatOutput);
    same("fuelEnergy", f.fuelEnergy, g.fuelEnergy);
    same("referenceSpeed", f.referenceSpeed, g.referenceSpeed);
    same("referenceCutoff", f.referenceCutoff, g.referenceCutoff);
    same("fireboxEfficiency", f.fireboxEfficiency, g.fireboxEfficiency);
    same("heatingSurfaceArea", f.heatingSurfaceArea, g.heatingSurfaceArea);
    same("thermalConductivity", f.thermalConductivity, g.thermalConductivity);
    same("plateThickness", f.plateThickness, g.plateThickness);
    const SteamBoiler &p = *a.boiler, &q = *b.boiler;
    same("waterMass", p.waterMass, q.waterMass);
    same("waterTemperature", p.waterTemperature, q.waterTemperature);
    same("steamMass", p.steamMass, q.steamMass);
    same("previousTemperature", p.previousTemperature, q.previousTemperature);
    same("volume", p.volume, q.volume);
    same("surfaceArea", p.surfaceArea, q.surfaceArea);
    same("heatInput", p.heatInput, q.heatInput);
    same("pressure", p.pressure, q.pressure);
    same("efficiencyIdle", p.efficiencyIdle, q.efficiencyIdle);
    same("efficiency", p.efficiency, q.efficiency);
    same("efficiencyMin", p.efficiencyMin, q.efficiencyMin);
    same("heatLoss", p.heatLoss, q.heatLoss);
    const SteamChest &c = *a.steamChest, &d = *b.steamChest;
    same("steamAmount", c.steamAmount, d.steamAmount);
    same("chestVolume", c.volume, d.volume);
    same("chestTemperature", c.temperature, d.temperature);
    same("maxFlow", c.maxFlow, d.maxFlow);
    same("chestRegulator", c.regulator, d.regulator);
    same("superheat", c.superheat, d.superheat);
    same("cutoff", a.cylinderSet->cutoff, b.cylinderSet->cutoff);
    same("valveLap", a.cylinderSet->valveLap, b.cylinderSet->valveLap);
    same("direction", a.cylinderSet->direction, b.cylinderSet->direction);
    const SteamRunningGear &r = *a.runningGear, &s = *b.runningGear;
    same("crankAngle", r.crankAngle, s.crankAngle);
    same("angularVelocity", r.angularVelocity, s.angularVelocity);
    same("wheelDiameter", r.wheelDiameter, s.wheelDiameter);
    same("carMass", r.carMass, s.carMass);
    same("totalAngle", r.totalAngle, s.totalAngle);
    same("brakePressurePsi", r.brakePressurePsi, s.brakePressurePsi);
    same("gearMomentum", r.momentum, s.momentum);
    same("gradient", r.resistance.gradient, s.resistance.gradient);
    same("maxAdhesionForce", r.resistance.maxAdhesionForce, s.resistance.maxAdhesionForce);
    same("cylinders", double(a.cylinders.size()), double(b.cylinders.size()));
    // Stops at the shorter list, so a different cylinder count shows as the mismatch above and not
    // as an index out of range.
    for (size_t i = 0; i < a.cylinders.size() && i < b.cylinders.size(); ++i) {
        const SteamCylinder &x = *a.cylinders[i], &y = *b.cylinders[i];
        // A negative position in the saved plant counts as 0: -0.01 in a matches 0 in b, but not
        // the other way round.
        same("pistonPosition", x.pistonPosition < 0 ? 0 : x.pistonPosition, y.pistonPosition);
        same("frontSteam", x.frontSteam, y.frontSteam);
        same("backSteam", x.backSteam, y.backSteam);
        same("frontTemperature", x.frontTemperature, y.frontTemperature);
        same("backTemperature", x.backTemperature, y.backTemperature);
        same("stroke", x.stroke, y.stroke);
    }
    same("gearCranks", double(a.runningGear->crankCount), double(b.runningGear->crankCount));
    same("setCylinders", double(a.cylinderSet->cylinderCount), double(b.cylinderSet->cylinderCount));
    same("regulator", a.regulator, b.regulator);
    same("injector", a.injector, b.injector);
    same("injector2", a.injector2, b.injector2);
    same("blower", a.blower, b.blower);
    same("mainReservoir", a.mainReservoir.GetAmount(), b.mainReservoir.GetAmount());
    same("brakePipe", a.brakePipe.GetAmount(), b.brakePipe.GetAmount());
    return differ == 0;
}

// The steam plant: the fire raised with the blower until the safety valve lifts,
// then the regulator opened; the plant is saved and read back at the end.
bool RunSteam(const Options& o, const std::shared_ptr<EngineSpec>& steam, const std::shared_ptr<EngineSpec>& wagon)
{
    std::printf("== steam\n");
    HarnessConsist consist;
    BuildConsist(consist, steam, wagon, 100000.0, 2);
    HarnessVehicle& loco = consist.Vehicle(0);
    loco.SetAutomaticFireman(true);
    loco.SetLoad("load-water", 20000);
    loco.SetLoad("load-coal", 5000);
    auto* plant = dynamic_cast<SteamEngineControls*>(loco.GetControls());
    // Without steam controls there is nothing to run or save; returning false makes main exit with
    // 1.
    if (!plant) {
        std::printf("steam controls missing\n");
        return false;
    }
    TrainControls& train = consist.Train();
    train.SetTrainBrakes(0.0f);
    train.locoBrakeSetting = 32.0f;
    plant->SetEngineSetting("steam-blower", 1.0f);
    const int steps = int(std::lround(o.seconds / kStep));
    bool valveSeen = false;
    for (int n = 0; n <= steps; ++n) {
        const double t = n * kStep;
        // The last sixth of the run is under power: 6000 steps give n = 5000, or 500 seconds.
        // Until then the loco brake is the one left applied, so it is released together with
        // setting the reverser and regulator.
        if (n == steps * 5 / 6) {
            train.locoBrakeSetting = 0.0f;
            plant->SetEngineSetting("reverser", 0.6f);
            plant->SetEngineSetting("regulator", 0.6f);
        }
        if (n % int(30 / kStep) == 0) {
            std::printf("t=%.0f boiler=%.0f kPa water=%.0f%% fire=%.0f K coal=%.0f speed=%.2f\n", t,
                        plant->boiler->GetPressure() / 1000.0, double(plant->GetWaterLevel()) * 100.0,
                        plant->firebox->fireTemperature, plant->firebox->coalMass, consist.Speed());
        }
        consist.Step(kStep);
        // Latched, so only the first opening is printed with its time and pressure.
        if (!valveSeen && plant->lowSafetyValve->open) {
            valveSeen = true;
            std::printf("safety valve open t=%.1f boiler=%.0f kPa\n", t + kStep, plant->boiler->GetPressure() / 1000.0);
        }
    }
    std::printf("safety valve sounds=%d\n", loco.GetSafetyValveOpenings());

    CXStreamDynamicBuffer stream;
    plant->Save(stream, 15);
    // The position after saving is the size the load must match. The stream is then rewound so
    // that Load starts at the first byte.
    const uint64_t size = uint64_t(stream.GetPosition());
    stream.Seek(0, 0);
    // Belongs to no train. It gets the same spec and the 1.6 wheels from BuildConsist, so any
    // value that comes from setup and not from the stream can match too.
    HarnessVehicle copy("copy", 100000.0, true, 10.0f, 10.0f);
    copy.SetWheelDiameter(1.6f);
    copy.SetEngineSpec(steam);
    auto* loaded = dynamic_cast<SteamEngineControls*>(copy.GetControls());
    loaded->Load(stream, 15);
    int equal = 0, differ = 0;
    // The comparison comes first so that the counts are filled whatever the other tests say. The
    // position test catches a load that reads fewer or more bytes than were saved, even with all
    // fields equal.
    const bool same = SteamFieldsEqual(*plant, *loaded, equal, differ) && !stream.HasFailed() &&
                      uint64_t(stream.GetPosition()) == size;
    std::printf("steam blocks bytes=%llu fields equal=%d differ=%d read=%s\n", (unsigned long long)size, equal, differ,
                same ? "whole" : "short");
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: vosk-trains-harness --diesel FILE --wagon FILE --steam FILE [--seconds N]\n");
        return 2;
    }
    std::string error;
    const std::shared_ptr<EngineSpec> diesel = LoadEngineSpec(options.diesel, error);
    // Each file is read only if the one before it loaded, so error keeps the first failure's
    // message and testing steam alone covers all three.
    const std::shared_ptr<EngineSpec> wagon = diesel ? LoadEngineSpec(options.wagon, error) : nullptr;
    const std::shared_ptr<EngineSpec> steam = wagon ? LoadEngineSpec(options.steam, error) : nullptr;
    if (!steam) {
        std::fprintf(stderr, "vosk-trains-harness: %s\n", error.c_str());
        return 1;
    }
    if (!steam->IsSteam()) {
        std::fprintf(stderr, "vosk-trains-harness: %s has no steam container\n", options.steam.c_str());
        return 1;
    }
    RunDiesel(options, diesel, wagon);
    RunDCC(options, diesel, wagon);
    const bool steamRoundTrip = RunSteam(options, steam, wagon);
    // Only the steam save and load decides this exit code; the diesel runs just print. Bad
    // arguments give 2 and an unusable spec gives 1.
    return steamRoundTrip ? 0 : 1;
}
