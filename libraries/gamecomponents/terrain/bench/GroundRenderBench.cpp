#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "render/GroundRender.h"
#include "sections/GSECTION.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace groundrenderbench {

// Runs builds at once and takes every pass, as a stitched-mesh world would.
class CountingWorld : public GroundWorkerHost
{
public:
    bool RunInBackground(const void*, std::function<void()> call) override
    {
        call();
        return true;
    }
    uint64_t SubmitGroundPass(const GroundPassRequest& request) override
    {
        triangles += uint64_t(request.pass->IndexCount() / 3);
        return ++next;
    }
    GroundViewState ViewState() const override
    {
        GroundViewState v;
        v.focus = WorldCoordinate(8, 8, 360.0f, 360.0f, 0.0f, true);
        return v;
    }
    uint64_t next = 0;
    uint64_t triangles = 0;
};

// The draw data of 256 sections (16 x 16, focus in the middle), built again
// from their vertices each iteration: every area's wanted level meshed,
// split into passes and handed over.
void BM_GroundDrawData256Sections(benchmark::State& state)
{
    CountingWorld world;
    Ground ground(world);
    std::vector<GSECTION*> sections;
    for (int16_t y = 0; y < 16; ++y)
        for (int16_t x = 0; x < 16; ++x) {
            GSECTION* s = ground.AddSection(PackedCellKey(x, y), GSECTION::kTagClassic);
            s->LoadNow();
            s->SetShown(true);
            sections.push_back(s);
        }
    for (auto _ : state) {
        for (GSECTION* s : sections)
            s->InvalidateAreas(7);
        ground.UpdateLoadedSections(0.02f);
        ground.UpdateLoadedSections(0.02f);
    }
    state.counters["triangles/iter"] = double(world.triangles) / double(state.iterations());
}
BENCHMARK(BM_GroundDrawData256Sections)->Unit(benchmark::kMillisecond);

} // namespace groundrenderbench
