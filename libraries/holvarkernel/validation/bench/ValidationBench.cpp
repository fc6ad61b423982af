// Validating many small asset configurations against the installation's
// definitions: the walk and the second pass of each, containers per second,
// on one thread and spread over the worker pool. Each job has its own data
// manager (a run belongs to one thread); the shared definitions store
// serialises look-ups unless a manager keeps its own copy of all definitions.

#include "container/NIMContainer.h"
#include "containers/TagContainer.h"
#include "definitions/ValidationDefinitions.h"
#include "fileops/KOBResultsSink.h"
#include "manager/NIMDataManager.h"
#include "workers/CXWorkerHost.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

constexpr size_t kContainers = 10000;

class CountingLog : public KOBResultsSink
{
public:
    void AddEntry(int32_t, const CXString&, const TagContainer&, const KUID&) override { ++entries; }
    uint64_t entries = 0;
};

// Small configurations of the three usual shapes, some with faults.
const std::vector<TagContainer>& Fixtures()
{
    static const std::vector<TagContainer>* fixtures = [] {
        auto* list = new std::vector<TagContainer>();
        list->reserve(kContainers);
        for (size_t i = 0; i < kContainers; ++i) {
            TagContainer c = TagContainer::MakeNew();
            c.SetKUID("kuid", KUID(int32_t(1000 + i % 97), int32_t(i), 0));
            c.SetString("username", ("Fixture asset " + std::to_string(i)).c_str());
            c.SetString("kind", i % 3 == 0 ? "traincar" : (i % 3 == 1 ? "scenery" : "bridge"));
            c.SetFloat("holvar-build", i % 10 == 0 ? 3.4f : 4.2f);
            c.SetString("category-class", "BR");
            c.SetString("category-region", i % 5 ? "AU;NZ" : "Atlantis");
            c.SetFloat("mass", i % 7 ? 1200.0f : -1.0f);
            c.SetInt("light", int32_t(i % 2));
            c.SetInt("engine", int32_t(i % 3));
            c.SetString("description", "A small fixture container.");
            if (i % 4 == 0)
                c.SetString("stray-tag", "x");
            list->push_back(c);
        }
        return list;
    }();
    return *fixtures;
}

void Setup()
{
    static const bool once = [] {
        ValidationDefinitions::SetBasePath(CXString(VOSK_RESOURCES_DIR));
        TagContainer probe;
        ValidationDefinitions::GetDefinition("scenery", probe, true);
        Fixtures();
        return true;
    }();
    (void)once;
}

uint64_t ValidateRange(size_t from, size_t to, bool cachedDefinitions)
{
    NIMLib::DataManager manager;
    manager.UseCachedDefinitions(cachedDefinitions);
    CountingLog log;
    const std::vector<TagContainer>& fixtures = Fixtures();
    for (size_t i = from; i < to; ++i) {
        manager.Reset();
        NIMLib::Container root(&manager);
        if (root.ValidateRoot(fixtures[i]))
            root.ValidateSecondPass(log);
    }
    return log.entries;
}

void BM_ValidateSingleThread(benchmark::State& state)
{
    Setup();
    const bool cached = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ValidateRange(0, kContainers, cached));
    state.SetItemsProcessed(int64_t(state.iterations() * kContainers));
    state.SetLabel(cached ? "own copy of the definitions" : "shared store");
}
BENCHMARK(BM_ValidateSingleThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The containers in as many slices as there are workers, one job a slice.
void BM_ValidateOnWorkerPool(benchmark::State& state)
{
    Setup();
    const uint64_t workers = uint64_t(state.range(0));
    const bool cached = state.range(1) != 0;
    CXWorkerHost& host = CXWorkerHost::Get();
    host.SetPoolSize(workers, workers);
    for (auto _ : state) {
        std::atomic<uint64_t> entries{0};
        for (uint64_t w = 0; w < workers; ++w) {
            const size_t from = kContainers * w / workers, to = kContainers * (w + 1) / workers;
            host.QueueJob(&entries, [&entries, from, to, cached] { entries += ValidateRange(from, to, cached); });
        }
        host.WaitForOwner(&entries);
        benchmark::DoNotOptimize(entries.load());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kContainers));
    state.SetLabel(cached ? "own copy of the definitions" : "shared store");
}
BENCHMARK(BM_ValidateOnWorkerPool)->ArgsProduct({{1, 2, 4, 8}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
