#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "HarnessConsist.h"
#include "TrainsTestSupport.h"
#include "controls/EngineControls.h"
#include "physics/TrainCarPhysicsCore.h"
#include "steam/SteamEngineControls.h"

using trains_test::FixturePath;
using trains_test::Spec;

namespace {

bool Finite(double v)
{
    return std::isfinite(v);
}

void ExpectFinite(HarnessConsist& consist, const char* what, int step)
{
    ASSERT_TRUE(Finite(consist.Speed())) << what << " step " << step;
    for (size_t i = 0; i < consist.Count(); ++i) {
        HarnessVehicle& v = consist.Vehicle(i);
        if (const TrainCarPhysicsCore* core = v.GetCore()) {
            ASSERT_TRUE(Finite(core->momentum) && Finite(core->mass) && Finite(core->currentForce) &&
                        Finite(core->appliedForce) && Finite(core->resistanceForce))
                << what << " car " << i << " step " << step;
        }
        if (auto* e = dynamic_cast<EngineControls*>(v.GetControls())) {
            ASSERT_TRUE(Finite(e->averageCurrent) && Finite(e->averageForce) && Finite(e->mainReservoirFlow) &&
                        Finite(e->brakePipe.GetPressure()) && Finite(e->mainReservoir.GetPressure()) &&
                        Finite(e->brakeCylinder.GetPressure()))
                << what << " car " << i << " step " << step;
        }
        if (auto* s = dynamic_cast<SteamEngineControls*>(v.GetControls())) {
            float value = 0.0f;
            for (const char* name :
                 {"steam-boiler-liquid-percent", "steam-chest-pressure", "fire-temperature", "coal-mass",
                  "max-coal-mass", "coal-level", "steam-piston-cycle", "steam-boiler-pressure"}) {
                ASSERT_TRUE(s->GetEngineParam(name, value)) << name;
                ASSERT_TRUE(std::isfinite(value)) << what << " " << name << " step " << step;
            }
            ASSERT_TRUE(Finite(s->runningGear->angularVelocity) && Finite(s->boiler->waterTemperature) &&
                        Finite(s->GetTractiveEffortDemand(0.0f, nullptr)))
                << what << " step " << step;
        }
    }
}

// Empty configurations and steps of no time: nothing divides by zero.
TEST(PhysicsSoak, EmptyConfigurationsAndZeroStepsStayFinite)
{
    const char* configs[] = {"", "steam { }\n", "motor { resistance 1 }\nthrottle-power { 8 { 0 100 } }\n",
                             "motor { axle-count 0 }\nsteam { boiler-volume 0 piston-area 0 steam-chest-volume 0 }\n"};
    int content = 500;
    for (const char* text : configs) {
        for (int32_t model : {1, 2}) {
            HarnessConsist consist;
            const auto spec = Spec(text, content++);
            HarnessVehicle& loco = consist.AddVehicle("loco", 80000.0, spec, true, 20.0f);
            loco.SetMaximumTractiveEffort(200000.0);
            loco.SetAutomaticFireman(true);
            loco.SetLoad("load-water", 1000);
            loco.SetLoad("load-coal", 1000);
            consist.AddVehicle("empty", 0.0, spec, false, 0.0f);
            consist.AddVehicle("car", 20000.0, spec, false, 10.0f);
            consist.SetGradient(0.01);
            consist.Assemble(model);
            TrainControls& train = consist.Train();
            train.SetReverser(2);
            train.throttle = 1.0f;
            train.SetTrainBrakes(0.0f);
            if (auto* s = dynamic_cast<SteamEngineControls*>(loco.GetControls())) {
                s->SetEngineSetting("regulator", 1.0f);
                s->SetEngineSetting("reverser", 1.0f);
                s->SetEngineSetting("steam-blower", 1.0f);
            }
            for (int step = 0; step < 600; ++step) {
                consist.Step(step % 3 == 0 ? 0.0f : 0.1f);
                if (step == 300) {
                    train.dynamicBrakeMode = 2;
                    train.throttle = 0.5f;
                }
                ExpectFinite(consist, text, step);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

std::string RunHarness(const std::string& arguments, int& status)
{
    const std::string command = std::string(TRAINS_HARNESS) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (!pipe) {
        status = -1;
        return out;
    }
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    status = pclose(pipe);
    return out;
}

// The number after key, looked for after anchor; NaN when either is missing.
double Field(const std::string& text, const std::string& anchor, const std::string& key)
{
    const size_t at = text.find(anchor);
    if (at == std::string::npos)
        return std::nan("");
    const size_t field = text.find(key, at);
    if (field == std::string::npos)
        return std::nan("");
    return std::strtod(text.c_str() + field + key.size(), nullptr);
}

double Field(const std::string& text, const std::string& key)
{
    return Field(text, key, key);
}

TEST(Harness, RunsTheConsistAndReportsBrakesCompressorDecoderSlipAndSteam)
{
    int status = 0;
    const std::string out =
        RunHarness("--diesel " + FixturePath("diesel-config.txt") + " --wagon " + FixturePath("wagon-config.txt") +
                       " --steam " + FixturePath("steam-config.txt"),
                   status);
    ASSERT_EQ(status, 0) << out;

    // Brakes held for the first 30 s: every car's cylinder is applied; after the release none is.
    const std::string held = out.substr(out.find("t=30 "), 400);
    for (int car = 0; car < 5; ++car) {
        const double bc = Field(held, "car " + std::to_string(car) + " ", "bc=");
        EXPECT_GT(bc, 40.0) << held;
    }
    const std::string released = out.substr(out.find("t=120 "), 400);
    for (int car = 0; car < 5; ++car) {
        EXPECT_LT(Field(released, "car " + std::to_string(car) + " ", "bc="), 5.0) << released;
        EXPECT_GT(Field(released, "car " + std::to_string(car) + " ", "bp="), 85.0) << released;
    }

    // The governor cuts in below 130 psi and out above 140.
    const double cutIn = Field(out, "compressor cut-in", "mr=");
    const double cutOut = Field(out, "compressor cut-out", "mr=");
    EXPECT_LT(cutIn, 130.0);
    EXPECT_GE(cutOut, 140.0);
    EXPECT_LT(cutOut, 141.0);

    EXPECT_GT(Field(out, "slip tally at power="), 0.0);
    EXPECT_GT(Field(out, "distance="), 1000.0);

    // The decoder model settles on throttle squared times the top speed.
    const std::string dcc = out.substr(out.find("== diesel dcc"));
    EXPECT_NEAR(Field(dcc, "t=270 target=10.80", "speed="), 10.8, 0.3);
    EXPECT_NEAR(Field(dcc, "t=600 target=2.70", "speed="), 2.7, 0.2);
    EXPECT_LT(Field(dcc, "t=5 target=10.80", "speed="), 5.0);

    // Steam: the pressure rises, the safety valve lifts, the blocks read back whole.
    const std::string steam = out.substr(out.find("== steam"));
    const double p90 = Field(steam, "t=90 boiler=");
    const double p330 = Field(steam, "t=330 boiler=");
    EXPECT_GT(p330, p90 + 100.0);
    EXPECT_GT(Field(steam, "safety valve open t="), 0.0);
    EXPECT_GE(Field(steam, "safety valve sounds="), 1.0);
    EXPECT_GT(Field(steam, "t=600 boiler=", "speed="), 1.0);
    EXPECT_GT(Field(steam, "fields equal="), 60.0);
    EXPECT_EQ(Field(steam, "differ="), 0.0);
    EXPECT_NE(steam.find("read=whole"), std::string::npos);
}

TEST(Harness, RefusesBadArgumentsAndFilesWithAnError)
{
    int status = 0;
    std::string out = RunHarness("--diesel", status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("usage:"), std::string::npos);
    out = RunHarness("--diesel /nonexistent/config.txt --wagon x --steam y", status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("cannot open /nonexistent/config.txt"), std::string::npos) << out;
    out = RunHarness("--diesel " + FixturePath("diesel-config.txt") + " --wagon " + FixturePath("wagon-config.txt") +
                         " --steam " + FixturePath("diesel-config.txt"),
                     status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("has no steam container"), std::string::npos) << out;
}

} // namespace
