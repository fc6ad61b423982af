#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "HarnessConsist.h"
#include "files/TagDatabaseFile.h"
#include "kuid/KUID.h"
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

// A locomotive at full throttle and two cars for the given steps, every third of no
// time, braking after half of them; every value of every vehicle stays finite.
void Soak(const std::shared_ptr<EngineSpec>& spec, int32_t model, int steps, const std::string& what)
{
    HarnessConsist consist;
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
    for (int step = 0; step < steps; ++step) {
        consist.Step(step % 3 == 0 ? 0.0f : 0.1f);
        if (step == steps / 2) {
            train.dynamicBrakeMode = 2;
            train.throttle = 0.5f;
            train.SetTrainBrakes(1.0f);
        }
        ExpectFinite(consist, what.c_str(), step);
        if (::testing::Test::HasFatalFailure())
            return;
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
            Soak(Spec(text, content++), model, 600, text);
            if (HasFatalFailure())
                return;
        }
    }
}

// A fixture's text with the value of each named tag replaced (the first of each),
// then the body of one top-level container replaced.
std::string Edited(const char* fixture, const std::vector<std::pair<std::string, std::string>>& edits,
                   const std::string& container = {}, const std::string& body = {})
{
    std::FILE* file = std::fopen(FixturePath(fixture).c_str(), "rb");
    std::string text;
    if (file) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    EXPECT_FALSE(text.empty()) << fixture;
    for (const auto& [tag, value] : edits) {
        const size_t at = text.find("\n  " + tag + " ");
        EXPECT_NE(at, std::string::npos) << tag;
        if (at == std::string::npos)
            continue;
        const size_t start = at + 4 + tag.size();
        text.replace(start, text.find('\n', start) - start, value);
    }
    if (!container.empty()) {
        const size_t open = text.find("\n" + container + "\n{\n");
        EXPECT_NE(open, std::string::npos) << container;
        if (open != std::string::npos) {
            const size_t start = open + container.size() + 4;
            text.replace(start, text.find("\n}", start) + 1 - start, body);
        }
    }
    return text;
}

// Configurations at the edges of what a float holds, or of what makes physical sense:
// the physics answers with numbers, large or small, never with undefined ones.
TEST(PhysicsSoak, ExtremeConfigurationsStayFinite)
{
    const std::string big(130, '4');     // no float holds it
    const std::string large(38, '9');    // a float holds it, but not ten times it
    struct Case
    {
        const char* what;
        const char* fixture;
        std::vector<std::pair<std::string, std::string>> edits;
        std::string container, body;
    } cases[] = {
        // Literals too large for a float read as absent.
        {"reservoir start past a float", "diesel-config.txt", {{"mainreservoir_start", big}}, "", ""},
        {"scaled past a float", "diesel-config.txt", {}, "volume", "  scale " + large + "\n  mainreservoir 10\n"},
        // A curve's point past a float is no point of it (infinite, it made the traction
        // of a step of no time a number that is not one).
        {"throttle curve point past a float",
         "diesel-config.txt",
         {},
         "throttle-power",
         "  0\n  {\n    0 0\n    40 0\n  }\n  8\n  {\n    0 300\n    10 250\n    20 1" + big + "\n    40 60\n  }\n"},
        {"throttle curve speed past a float",
         "diesel-config.txt",
         {},
         "throttle-power",
         "  8\n  {\n    0 300\n    -1" + big + " 250\n    40 60\n  }\n"},
        {"dynamic brake notch past a float",
         "diesel-config.txt",
         {},
         "dynamic-brake",
         "  0\n  {\n    0 0\n  }\n  1" + big + "\n  {\n    0 150\n  }\n"},
        // A boiler of next to no volume that is never fed: its last drops of water cool
        // at the boiler's rate.
        {"tiny boiler without injectors", "steam-config.txt", {{"boiler-volume", "1e-38"}, {"water-injector-rate", "-1"}}, "", ""},
    };
    int content = 600;
    for (const Case& c : cases) {
        const std::string text = Edited(c.fixture, c.edits, c.container, c.body);
        TagContainer config = TagContainer::MakeNew();
        TagDatabaseFile::ReadTextFromMemory(config, text.data(), text.size(), nullptr, false);
        ASSERT_FALSE(config.IsNull()) << c.what;
        for (int32_t model : {1, 2}) {
            const auto spec = EngineSpecCache::Make(KUID(900001, content++, 0), config, 3.5f);
            ASSERT_TRUE(spec) << c.what;
            // Each case is reported on its own: a failure ends only its own run.
            Soak(spec, model, 300, c.what);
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
