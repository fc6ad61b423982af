// One world frame of a thousand single-vehicle trains running on a long
// generated line (gentle curves, 400 m stretches): the vehicles' own update
// and the coupler-slack sub-steps of a 16 ms frame.

#include "VehiclesTestSupport.h"

#include <benchmark/benchmark.h>

namespace VehicleFrameBenchLocal {

void VehicleFrame(benchmark::State& state)
{
    vehicletest::EnsureVehicleAssets();
    const int count = int(state.range(0));
    WorldCel cel;
    const int stretches = count * 12 / 400 + 4;
    std::vector<uint32_t> line;
    uint32_t last = cel.NewTrackVertex(vehicletest::At(0, 0));
    for (int i = 1; i <= stretches; ++i) {
        const uint32_t next = cel.NewTrackVertex(vehicletest::At(400.0f * float(i), (i % 2) ? 6.0f : -6.0f));
        line.push_back(vehicletest::Lay(cel, last, next));
        last = next;
    }
    vehicletest::TestVehicleWorld world(&cel);
    world.sounds = nullptr;
    std::vector<std::unique_ptr<MOVehicle>> vehicles;
    for (int i = 0; i < count; ++i) {
        const float along = 20.0f + 12.0f * float(i);
        const size_t s = size_t(along / 400.0f);
        vehicles.push_back(vehicletest::MakeVehicle(world, vehicletest::kWagon,
                                                    Trackpos(&cel, line[s], along - 400.0f * float(s), 1), "v"));
        if (!vehicles.back()) {
            state.SkipWithError("the fixture wagon could not be made");
            return;
        }
        vehicles.back()->SetVelocity(10.0f);
    }
    for (auto _ : state) {
        world.simulationTime += 0.016;
        world.StepVehicles(0.016f);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

} // namespace VehicleFrameBenchLocal

BENCHMARK(VehicleFrameBenchLocal::VehicleFrame)->Arg(1000)->Unit(benchmark::kMillisecond);
