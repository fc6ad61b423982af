// An engine's configuration from outside drives a consist of a locomotive and two
// cars for a minute of steps, some of no time: the physics never produces an
// undefined or infinite value, whatever the configuration says.

#include "FuzzSupport.h"
#include "HarnessConsist.h"
#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"
#include "kuid/KUID.h"
#include "spec/EngineSpecCache.h"
#include "steam/SteamEngineControls.h"
#include "controls/EngineControls.h"
#include "physics/TrainCarPhysicsCore.h"
#include "services/TrainsClock.h"

#include <cmath>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

// The trains' clock is the consist's own time, from 0 for every input: a bail-off
// charges the No. 4 pipe for a second of steps, not of the wall clock, so an
// input runs the same however fast the machine is.
double g_consistSeconds = 0.0;
double ConsistSeconds()
{
    return g_consistSeconds;
}

// Every vehicle's physics and, for engines, their controls: looked up once
// before the steps (a vehicle keeps its controls while it runs).
struct Watched
{
    HarnessVehicle* vehicle;
    EngineControls* engine;
};

void CheckFinite(HarnessConsist& consist, const std::vector<Watched>& watched)
{
    VFUZZ_CHECK(std::isfinite(consist.Speed()));
    for (const Watched& w : watched) {
        if (const TrainCarPhysicsCore* core = w.vehicle->GetCore()) {
            VFUZZ_CHECK(std::isfinite(core->momentum) && std::isfinite(core->mass));
            VFUZZ_CHECK(std::isfinite(core->currentForce) && std::isfinite(core->appliedForce) &&
                        std::isfinite(core->resistanceForce));
        }
        if (EngineControls* e = w.engine) {
            VFUZZ_CHECK(e == w.vehicle->GetControls());
            VFUZZ_CHECK(std::isfinite(e->brakePipe.GetPressure()) && std::isfinite(e->mainReservoir.GetPressure()) &&
                        std::isfinite(e->brakeCylinder.GetPressure()));
            VFUZZ_CHECK(std::isfinite(e->averageCurrent) && std::isfinite(e->averageForce));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 14))
        return 0;
    static const bool clockInstalled = (TrainsClock::Install(&ConsistSeconds), true);
    (void)clockInstalled;
    g_consistSeconds = 0.0;
    // Made first, so it goes last, after everything that holds the input's names.
    const vfuzz::SweepNamesAtEnd sweep;
    // The first byte: the physics model, the build and whether the cars share the spec.
    const uint8_t pick = data[0];
    TagContainer config = TagContainer::MakeNew();
    TagDatabaseFile::ReadTextFromMemory(config, reinterpret_cast<const char*>(data + 1), size - 1, nullptr, false);
    if (config.IsNull())
        return 0;
    const float build = (pick & 2) ? 2.4f : 3.5f;
    // One KUID for every input, its spec dropped at the end: a cache that grew
    // with each input would make every input look like a leak to the fuzzer,
    // whose check of the whole heap would then be most of the run.
    const KUID kuid(900001, 1, 0);
    const auto spec = EngineSpecCache::Make(kuid, config, build);
    struct Forget
    {
        KUID kuid;
        ~Forget() { EngineSpecCache::Remove(kuid); }
    } forget{kuid};
    if (!spec)
        return 0;
    HarnessConsist consist;
    HarnessVehicle& loco = consist.AddVehicle("loco", 80000.0, spec, true, 20.0f);
    loco.SetMaximumTractiveEffort(200000.0);
    loco.SetAutomaticFireman(true);
    loco.SetLoad("load-water", 1000);
    loco.SetLoad("load-coal", 1000);
    consist.AddVehicle("car", 20000.0, (pick & 4) ? spec : nullptr, false, 10.0f);
    consist.AddVehicle("car", 30000.0, spec, false, 12.0f);
    consist.SetGradient(0.01);
    consist.Assemble((pick & 1) ? 2 : 1);
    TrainControls& train = consist.Train();
    train.SetReverser(2);
    train.throttle = 1.0f;
    train.SetTrainBrakes(0.0f);
    if (auto* s = dynamic_cast<SteamEngineControls*>(loco.GetControls())) {
        s->SetEngineSetting("regulator", 1.0f);
        s->SetEngineSetting("reverser", 1.0f);
    }
    std::vector<Watched> watched;
    for (size_t i = 0; i < consist.Count(); ++i) {
        HarnessVehicle& v = consist.Vehicle(i);
        watched.push_back({&v, dynamic_cast<EngineControls*>(v.GetControls())});
    }
    for (int step = 0; step < 200; ++step) {
        const float dt = step % 5 == 0 ? 0.0f : 0.3f;
        consist.Step(dt);
        g_consistSeconds += double(dt);
        if (step == 100) {
            train.SetTrainBrakes(1.0f);
            train.throttle = 0.0f;
        }
        CheckFinite(consist, watched);
    }
    return 0;
}
