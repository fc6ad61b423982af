/*
 * Times TrackGraphLine::FindRoute from one end of a generated two-track ladder to the other.
 * Ladder builds the track graph and keeps the start and end lines; the benchmark warms the graph
 * with one untimed search, then repeats the same search and reports the graph's size and the last
 * result as counters.
 */
#include "graph/TrackGraphLine.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Splits a distance along x into a 720 m cell and an offset within it: 1230 m becomes cell 1,
// offset 510.
WorldCoordinate Place(double x, float y)
{
    const int16_t cell = int16_t(x / 720.0);
    return WorldCoordinate(cell, 0, float(x - cell * 720.0), y, 0.0f, true);
}

// A ladder: two parallel tracks of 10 m stretches with a crossover from the
// upper to the lower one every tenth vertex, 100,000 stretches in all.
struct Ladder
{
    WorldCel cel;
    TrackGraphLine* first = nullptr;
    TrackGraphLine* last = nullptr;
    uint32_t stretches = 0;

    explicit Ladder(uint32_t target)
    {
        // Each step adds two stretches and every tenth a crossover, 2.1 per step. A target of
        // 100,000 gives m = 47,620: 95,240 along the tracks plus 4,762 crossovers.
        const uint32_t m = target * 10 / 21 + 1;
        std::vector<uint32_t> top(m + 1), bottom(m + 1);
        for (uint32_t i = 0; i <= m; ++i) {
            top[i] = cel.NewTrackVertex(Place(i * 10.0, 0.0f));
            bottom[i] = cel.NewTrackVertex(Place(i * 10.0, 20.0f));
        }
        uint32_t firstStretch = 0, lastStretch = 0;
        for (uint32_t i = 0; i < m; ++i) {
            const uint32_t a = cel.Connect(top[i], top[i + 1]);
            lastStretch = cel.Connect(bottom[i], bottom[i + 1]);
            if (i == 0)
                firstStretch = a;
            if (i % 10 == 5 && i + 1 < m)
                cel.Connect(top[i], bottom[i + 1]);
        }
        stretches = cel.CountStretches();
        // The start lies on the upper track and the end on the lower, so a route has to use a
        // crossover.
        first = cel.GetTrackStretch(firstStretch)->EnsureGraphLine();
        last = cel.GetTrackStretch(lastStretch)->EnsureGraphLine();
    }
};

void BM_FindRouteOver100kStretches(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the ladder is built only once.
    static std::unique_ptr<Ladder> ladder = std::make_unique<Ladder>(100000);
    RouteSearchParams params;
    params.mode = 2;
    params.target.line = ladder->last;
    // The first search builds the lines; it is not timed.
    {
        std::vector<TrackGraphLine*> path;
        float cost = 0.0f;
        TrackGraphLine::FindRoute(ladder->first, path, cost, true, params);
    }
    size_t found = 0;
    float routeCost = 0.0f;
    for (auto _ : state) {
        std::vector<TrackGraphLine*> path;
        float cost = 0.0f;
        const bool ok = TrackGraphLine::FindRoute(ladder->first, path, cost, true, params);
        // A failed search shows up as 0 lines on the path.
        found = ok ? path.size() : 0;
        routeCost = cost;
        benchmark::DoNotOptimize(cost);
    }
    state.counters["stretches"] = double(ladder->stretches);
    state.counters["lines_on_path"] = double(found);
    state.counters["route_cost"] = double(routeCost);
}
BENCHMARK(BM_FindRouteOver100kStretches)->Unit(benchmark::kMillisecond);

} // namespace
