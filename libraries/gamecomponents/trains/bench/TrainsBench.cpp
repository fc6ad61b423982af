// Simulated seconds per wall second for a 100-car train's brakes and traction:
// each iteration is one 0.1 s step of every car's controls, the air through every
// coupling and the consist's movement.
#include <benchmark/benchmark.h>

#include <string>

#include "HarnessConsist.h"
#include "spec/EngineSpec.h"

namespace {

constexpr float kStep = 0.1f;

void RunTrain(benchmark::State& state, int32_t model)
{
    std::string error;
    const auto diesel = LoadEngineSpec(std::string(TRAINS_FIXTURES) + "/diesel-config.txt", error);
    const auto wagon = LoadEngineSpec(std::string(TRAINS_FIXTURES) + "/wagon-config.txt", error);
    if (!diesel || !wagon) {
        state.SkipWithError(error.c_str());
        return;
    }
    HarnessConsist consist;
    for (int i = 0; i < 100; ++i) {
        const bool loco = i < 2;
        HarnessVehicle& v = consist.AddVehicle("car" + std::to_string(i), loco ? 120000.0 : 60000.0,
                                               loco ? diesel : wagon, loco, loco ? 20.0f : 15.0f);
        v.SetMaximumTractiveEffort(loco ? 250000.0 : 0.0);
    }
    consist.SetGradient(0.01);
    consist.Assemble(model);
    TrainControls& train = consist.Train();
    train.SetReverser(2);
    train.SetTrainBrakes(0.0f);
    int64_t steps = 0;
    for (auto _ : state) {
        // Cycle power and service braking so every valve and the governor work.
        const int64_t phase = (steps / 600) % 3;
        train.throttle = phase == 0 ? 1.0f : 0.0f;
        train.SetTrainBrakes(phase == 1 ? 1.5f : 0.0f);
        consist.Step(kStep);
        ++steps;
        benchmark::DoNotOptimize(consist.Speed());
    }
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(double(steps) * kStep, benchmark::Counter::kIsRate);
}

void BM_HundredCarTrainRealistic(benchmark::State& state)
{
    RunTrain(state, 2);
}

void BM_HundredCarTrainSimple(benchmark::State& state)
{
    RunTrain(state, 1);
}

} // namespace

BENCHMARK(BM_HundredCarTrainRealistic);
BENCHMARK(BM_HundredCarTrainSimple);
