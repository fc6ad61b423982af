// Loading the specs of 10,000 installed assets through the spec manager:
// cold (configuration read from the asset's folder, spec made, initialised
// and cached) and cached (the ready spec found in the KUID table).

#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "kinds/SpecKinds.h"
#include "manager/SpecsManager.h"
#include "paths/ZelDataPaths.h"
#include "storage/HolvarAccessorServices.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kAssets = 10000;
// The fixture picks from these with i % 7, so that divisor must change along with the list.
const char* const kKinds[] = {"scenery", "mesh", "track", "traincar", "texture-group", "mosignal", "industry"};

// Sets up a complete small installation once: folders, data paths, accessor services and an
// emptied asset index, then the assets, and the manager last.
struct Fixture
{
    vosktest::TempFolder temp{"vosk-specs-bench"};
    std::unique_ptr<SpecsManager> manager;
    std::vector<KUID> kuids;

    Fixture()
    {
        const std::string install = temp / "install";
        const std::string user = temp / "user";
        std::filesystem::create_directories(install + "/Resources/builtin");
        std::filesystem::create_directories(user);
        // Names the user folder, below which all assets are written, and is in place before
        // SetupDataPaths gets the install folder.
        std::ofstream(install + "/override-data-path.txt") << user;
        Zel::SetupDataPaths(CXString(install.c_str()));
        HolvarAccessorServices::Install();
        KOBSetupDatabaseFolders();
        AssetIndex& index = AssetIndex::Global();
        index.Reset();
        index.StartEmptySettings();
        for (int32_t i = 0; i < kAssets; ++i) {
            // The second number alone makes each KUID unique; the first cycles through 50 values.
            // Asset 123 gets 2023 and 123, and the kind at 123 % 7 = 4, "texture-group".
            const KUID kuid(2000 + i % 50, i, 0);
            const std::string folder = "local/a" + std::to_string(i);
            std::filesystem::create_directories(user + "/" + folder);
            std::ofstream(user + "/" + folder + "/config.txt")
                << "kuid " << kuid.ToString().Text() << "\nkind \"" << kKinds[i % 7] << "\"\nholvar-build 3.5\n"
                << "username \"Asset " << i << "\"\nmesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n  }\n}\n";
            AssetIndexRec record(kuid);
            // Relative to the user folder, matching the directory just created.
            record.localPath = Zel::String(folder.c_str());
            record.name = CXString(("Asset " + std::to_string(i)).c_str());
            index.AddOrMergeRecord(record, nullptr);
            kuids.push_back(kuid);
        }
        manager = std::make_unique<SpecsManager>();
        // Has to happen before the first GetSpec, which needs a factory for the kind it reads.
        RegisterSpecFactories(*manager);
    }
};

Fixture& Shared()
{
    // Made at first use and never deleted; the benchmarks ask for it ahead of their loops, so its
    // cost is not timed.
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void BM_LoadSpecsCold(benchmark::State& state)
{
    Fixture& fixture = Shared();
    std::vector<SpecReference> held;
    // Reserved up front so that no growth of the vector is timed.
    held.reserve(kAssets);
    for (auto _ : state) {
        for (const KUID& kuid : fixture.kuids)
            held.push_back(fixture.manager->GetSpec(kuid, nullptr, true, nullptr));
        // Dropping and purging the specs stays out of the measured time.
        state.PauseTiming();
        if (!held.back())
            state.SkipWithError("a spec did not load");
        // The references must go before the purge: a spec still held is in use, would stay cached,
        // and the next iteration would no longer be cold.
        held.clear();
        fixture.manager->PurgeUnusedSpecs(0);
        state.ResumeTiming();
    }
    // Turns the time into specs per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kAssets);
}
BENCHMARK(BM_LoadSpecsCold)->Unit(benchmark::kMillisecond);

// Every spec loaded and held; then each is asked for again, by a waiting or a
// non-waiting look-up.
void BM_ReadySpecs(benchmark::State& state, bool wait)
{
    Fixture& fixture = Shared();
    std::vector<SpecReference> held;
    held.reserve(kAssets);
    for (const KUID& kuid : fixture.kuids)
        held.push_back(fixture.manager->GetSpec(kuid, nullptr, true, nullptr));
    for (auto _ : state) {
        for (const KUID& kuid : fixture.kuids) {
            SpecReference spec = fixture.manager->GetSpec(kuid, nullptr, wait, nullptr);
            // Keeps the compiler from dropping a look-up whose result is not otherwise used.
            benchmark::DoNotOptimize(spec.Get());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAssets);
    // Leaves the shared manager empty, so a benchmark that runs later does not find these specs
    // ready.
    held.clear();
    fixture.manager->PurgeUnusedSpecs(0);
}
BENCHMARK_CAPTURE(BM_ReadySpecs, Cached, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadySpecs, WithoutWaiting, false)->Unit(benchmark::kMillisecond);

} // namespace
