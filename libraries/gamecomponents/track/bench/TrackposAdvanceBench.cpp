#include "graph/TrackStretch.h"
#include "graph/Trackpos.h"
#include "graph/WorldCel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// 10,000 stretches of 1.5 m on a gentle wave, head to head every other one,
// so that each crossing flips the facing and the stretches curve (about
// 15 km: one move of at most 20 km crosses them all).
struct TrackposWave
{
    WorldCel cel;
    uint32_t first = 0;
    float total = 0.0f;

    TrackposWave()
    {
        uint32_t previous = cel.NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, true));
        for (int i = 1; i <= 10000; ++i) {
            const double x = i * 1.5;
            const int16_t cell = int16_t(x / 720.0);
            const uint32_t v = cel.NewTrackVertex(
                WorldCoordinate(cell, 0, float(x - cell * 720.0), float(3.0 * std::sin(x / 40.0)), 0.0f, true));
            const uint32_t s = i % 2 ? cel.Connect(previous, v) : cel.Connect(v, previous);
            if (i == 1)
                first = s;
            previous = v;
        }
        for (uint32_t i = 0; i < cel.GetTrackStretchIdLimit(); ++i)
            if (TrackStretch* s = cel.GetTrackStretch(i))
                total += s->GetLength();
    }
};

TrackposWave& Wave()
{
    static std::unique_ptr<TrackposWave> wave = std::make_unique<TrackposWave>();
    return *wave;
}

// One move across the whole run of 10,000 stretches and back.
void BM_TrackposAdvanceAcross10000Stretches(benchmark::State& state)
{
    TrackposWave& w = Wave();
    for (auto _ : state) {
        Trackpos p(&w.cel, w.first, 0.5f, 1);
        benchmark::DoNotOptimize(p.Advance(w.total - 1.0f));
        benchmark::DoNotOptimize(p.Advance(-(w.total - 1.0f)));
    }
    state.counters["stretches_per_s"] =
        benchmark::Counter(double(state.iterations()) * 2.0 * 10000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrackposAdvanceAcross10000Stretches)->Unit(benchmark::kMicrosecond);

// Short steps of 0.5 m, as vehicles make each frame.
void BM_TrackposAdvanceShortSteps(benchmark::State& state)
{
    TrackposWave& w = Wave();
    Trackpos p(&w.cel, w.first, 0.5f, 1);
    float by = 0.5f;
    for (auto _ : state) {
        if (!p.Advance(by))
            by = -by;
        benchmark::DoNotOptimize(p.distance);
    }
}
BENCHMARK(BM_TrackposAdvanceShortSteps);

void BM_TrackposCurvature(benchmark::State& state)
{
    TrackposWave& w = Wave();
    const Trackpos p(&w.cel, w.first + 2000, 1.0f, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(p.GetCurvature(1));
}
BENCHMARK(BM_TrackposCurvature);

} // namespace
