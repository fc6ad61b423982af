/*
 * Holds the render options as separate process-wide atomics that other threads read while one
 * writer updates them. SetRenderOptions checks a record against the current values, stores what it
 * accepts and requests a rebuild where a changed value affects something already built. Request
 * passes that to the installed RenderOptionRebuilds, on the control thread when a server is
 * published and inline otherwise. Records are copied field by field, so a reader during an update
 * can see old and new values mixed.
 */
#include "options/RenderOptionsState.h"

#include "manager/RenderServerManager.h"
#include "options/DebugController.h"

#include <atomic>
#include <cmath>

namespace E2 {

namespace {

// Field names of the record: flags1to3 = shadows enabled, main, extra;
// option1 split count; option2 split distribution; flags4to5 = show splits,
// filtered; option3 samples; option4 map size; option5 distance; flags6to8 =
// variable, derivative, camera bias.
struct State
{
    std::atomic<uint8_t> enabled{1}, mainShadows{1}, extraShadows{1};
    std::atomic<int32_t> splits{4};
    std::atomic<float> distribution{0.6f};
    std::atomic<uint8_t> showSplits{0}, filtered{0};
    std::atomic<int32_t> samples{1};
    std::atomic<int32_t> mapSize{1024};
    std::atomic<float> distance{8000.0f};
    std::atomic<uint8_t> variableBias{1}, derivativeBias{0}, cameraBias{1};
    std::atomic<uint8_t> textureStreaming{0}, feature5{0};
};
State g_state;

RenderOptionRebuilds g_defaultRebuilds;
// Not null at any time: Install puts the default back when given null, so Get can dereference it
// directly.
std::atomic<RenderOptionRebuilds*> g_rebuilds{&g_defaultRebuilds};

enum Rebuild
{
    kShadowViews,
    kSplitShaders,
    kReceivingShaders
};

void Request(Rebuild which)
{
    // With no controller published the request is dropped; the changed value is already stored by
    // then.
    if (!DebugController::GetGlobal())
        return;
    // The rebuild target is looked up when the job runs, not when it is requested, so an Install
    // in between takes effect.
    auto run = [which] {
        RenderOptionRebuilds& r = RenderOptionRebuilds::Get();
        if (which == kShadowViews)
            r.RebuildShadowViews();
        else if (which == kSplitShaders)
            r.RebuildSplitShaders();
        else
            r.RebuildShadowReceivingShaders();
    };
    if (RenderServerManager* server = RenderServerManager::GetPublished())
        server->RunOnControlThread(run);
    else
        run();
}

// Load and store are two steps, which is enough only with one writer at a time; the server
// interface sees to that by applying records on its queue thread. Raw bytes are compared, so going
// from 1 to 2 counts as a change although both read as true.
bool ChangeByte(std::atomic<uint8_t>& cell, uint8_t value)
{
    if (cell.load() == value)
        return false;
    cell.store(value);
    return true;
}

} // namespace

void RenderOptionRebuilds::Install(RenderOptionRebuilds* rebuilds)
{
    g_rebuilds.store(rebuilds ? rebuilds : &g_defaultRebuilds);
}

RenderOptionRebuilds& RenderOptionRebuilds::Get()
{
    return *g_rebuilds.load();
}

void GetRenderOptions(RenderOptions& out)
{
    out.flags1to3[0] = g_state.enabled.load();
    out.flags1to3[1] = g_state.mainShadows.load();
    out.flags1to3[2] = g_state.extraShadows.load();
    out.option1 = g_state.splits.load();
    out.option2 = g_state.distribution.load();
    out.flags4to5[0] = g_state.showSplits.load();
    out.flags4to5[1] = g_state.filtered.load();
    out.option3 = g_state.samples.load();
    out.option4 = g_state.mapSize.load();
    out.option5 = g_state.distance.load();
    out.flags6to8[0] = g_state.variableBias.load();
    out.flags6to8[1] = g_state.derivativeBias.load();
    out.flags6to8[2] = g_state.cameraBias.load();
}

void SetRenderOptions(const RenderOptions& r)
{
    g_state.enabled.store(r.flags1to3[0]);
    g_state.mainShadows.store(r.flags1to3[1]);
    g_state.extraShadows.store(r.flags1to3[2]);
    // A count outside 2 to 6 is ignored and the old one kept. With 4 stored, a 3 is taken and asks
    // for both rebuilds, while a 7 or another 4 does nothing.
    if (r.option1 >= 2 && r.option1 <= 6 && r.option1 != g_state.splits.load()) {
        // The store comes before the requests because a rebuild may run at once and has to read
        // the new count.
        g_state.splits.store(r.option1);
        Request(kShadowViews);
        Request(kSplitShaders);
    }
    if (r.option2 >= 0.1f && r.option2 <= 2.0f) // a NaN fails both
        g_state.distribution.store(r.option2);
    if (ChangeByte(g_state.showSplits, r.flags4to5[0]))
        Request(kReceivingShaders);
    if (ChangeByte(g_state.filtered, r.flags4to5[1]))
        Request(kReceivingShaders);
    if (r.option3 != g_state.samples.load()) {
        g_state.samples.store(r.option3);
        // Without filtering the new count is only stored. The flag was updated just above, so a
        // record that turns filtering on and changes the count asks twice, and the second rebuild
        // sees the new count.
        if (g_state.filtered.load())
            Request(kReceivingShaders);
    }
    if (r.option4 != g_state.mapSize.load()) {
        g_state.mapSize.store(r.option4);
        Request(kShadowViews);
    }
    // A negative or NaN distance fails this test and leaves the old one in place.
    if (r.option5 >= 0.0f)
        g_state.distance.store(r.option5);
    if (ChangeByte(g_state.variableBias, r.flags6to8[0]))
        Request(kReceivingShaders);
    if (ChangeByte(g_state.derivativeBias, r.flags6to8[1]))
        Request(kReceivingShaders);
    if (ChangeByte(g_state.cameraBias, r.flags6to8[2]))
        Request(kReceivingShaders);
}

// Puts the starting values back without requesting rebuilds, so what is already built keeps the
// old settings until something else rebuilds it. Texture streaming and the feature-5 switch are
// left as they are.
void ResetRenderOptions()
{
    RenderOptions start;
    start.option5 = 8000.0f;
    g_state.enabled.store(1);
    g_state.mainShadows.store(1);
    g_state.extraShadows.store(1);
    g_state.splits.store(start.option1);
    g_state.distribution.store(start.option2);
    g_state.showSplits.store(0);
    g_state.filtered.store(0);
    g_state.samples.store(start.option3);
    g_state.mapSize.store(start.option4);
    g_state.distance.store(start.option5);
    g_state.variableBias.store(1);
    g_state.derivativeBias.store(0);
    g_state.cameraBias.store(1);
}

bool GetShadowsEnabled()
{
    return g_state.enabled.load() != 0;
}
bool GetMainShadows()
{
    return g_state.mainShadows.load() != 0;
}
bool GetExtraShadows()
{
    return g_state.extraShadows.load() != 0;
}
int32_t GetShadowSplitCount()
{
    return g_state.splits.load();
}
float GetShadowSplitDistribution()
{
    return g_state.distribution.load();
}
bool GetShowShadowSplits()
{
    return g_state.showSplits.load() != 0;
}
bool GetFilteredShadows()
{
    return g_state.filtered.load() != 0;
}
int32_t GetShadowSamples()
{
    return g_state.samples.load();
}
void GetShadowMapSize(int32_t& width, int32_t& height)
{
    // One load serves both sides, so width and height can't differ while an update is under way.
    width = height = g_state.mapSize.load();
}
float GetShadowDistance()
{
    return g_state.distance.load();
}
bool GetVariableShadowBias()
{
    return g_state.variableBias.load() != 0;
}
bool GetDerivativeShadowBias()
{
    return g_state.derivativeBias.load() != 0;
}
bool GetCameraShadowBias()
{
    return g_state.cameraBias.load() != 0;
}
bool GetTextureStreaming()
{
    return g_state.textureStreaming.load() != 0;
}
void SetTextureStreaming(bool on)
{
    g_state.textureStreaming.store(on ? 1 : 0);
}
bool GetFeature5Switch()
{
    return g_state.feature5.load() != 0;
}
void SetFeature5Switch(bool on)
{
    g_state.feature5.store(on ? 1 : 0);
}

} // namespace E2
