// Simulated seconds per wall second of a world's train list: 100 trains of 20
// vehicles, each on a line of its own in a generated network, driven by the
// autopilot; each iteration is one 0.1 s step of the whole list (driving pass
// with its track scans, physics pass, late pass).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "HarnessConsist.h"
#include "graph/WorldCel.h"
#include "spec/EngineSpec.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"

namespace {

constexpr float kListStep = 0.1f;
constexpr int kTrains = 100;
constexpr int kCars = 20;
constexpr int kStretchesPerLine = 40; // 8 km of 200 m stretches

void BM_HundredTrainsOfTwentyVehicles(benchmark::State& state)
{
    std::string error;
    const auto diesel = LoadEngineSpec(std::string(TRAINS_FIXTURES) + "/diesel-config.txt", error);
    const auto wagon = LoadEngineSpec(std::string(TRAINS_FIXTURES) + "/wagon-config.txt", error);
    if (!diesel || !wagon) {
        state.SkipWithError(error.c_str());
        return;
    }
    WorldCel cel;
    HarnessWorld world;
    TrainList list(world);
    world.cel = &cel;
    world.trainList = &list;
    const KUID locoKUID{700001, 600, 0}, wagonKUID{700001, 601, 0};
    world.vehicleKinds.push_back({locoKUID, "loco", 120000.0, true, 10.0f, 10.0f, diesel});
    world.vehicleKinds.push_back({wagonKUID, "wagon", 40000.0, false, 7.5f, 7.5f, wagon});
    std::vector<TrainConsistEntry> entries = {{locoKUID, "", true}};
    for (int i = 1; i < kCars; ++i)
        entries.push_back({wagonKUID, "", true});
    for (int line = 0; line < kTrains; ++line) {
        const float y = float(line) * 50.0f;
        uint32_t previous = cel.NewTrackVertex(WorldCoordinate(0, 0, 0.0f, y, 0.0f));
        uint32_t first = 0;
        for (int s = 1; s <= kStretchesPerLine; ++s) {
            const uint32_t next = cel.NewTrackVertex(WorldCoordinate(0, 0, float(s) * 200.0f, y, 0.0f));
            const uint32_t stretch = cel.Connect(previous, next);
            if (s == 2)
                first = stretch;
            previous = next;
        }
        TrainControls* train = list.CreateTrain(entries, Trackpos(&cel, first, 100.0f, 1), 0, false);
        if (!train) {
            state.SkipWithError("no train");
            return;
        }
        train->SetAutopilotMode(2);
        train->SetSpeedLimit(20.0f);
    }
    int64_t steps = 0;
    for (auto _ : state) {
        list.Update(kListStep);
        world.now += kListStep;
        ++steps;
    }
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(double(steps) * kListStep, benchmark::Counter::kIsRate);
    list.RemoveAll();
}

} // namespace

BENCHMARK(BM_HundredTrainsOfTwentyVehicles);
