// Looking KUIDs up in the asset index against a std::unordered_map keyed by
// the same KUIDs behind a std::shared_mutex, from 1, 4 and 8 threads.

#include "index/AssetIndex.h"

#include <benchmark/benchmark.h>

#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kRecords = 100000;

struct KUIDHash
{
    size_t operator()(const KUID& kuid) const { return kuid.Hash(); }
};

// The content id i never repeats, so all keys are distinct, while user ids cycle through 1000 to
// 1096: i = 100 gives KUID(1003, 100, 0). The static is built once even when several benchmark
// threads arrive together; the others wait for the first.
std::vector<KUID>& Keys()
{
    static std::vector<KUID> keys = [] {
        std::vector<KUID> out;
        for (int32_t i = 0; i < kRecords; ++i)
            out.push_back(KUID(1000 + i % 97, i, 0));
        return out;
    }();
    return keys;
}

// Built on first use and never deleted, so the reference stays good in every thread until the
// process ends.
AssetIndex& FilledIndex()
{
    static AssetIndex* index = [] {
        AssetIndex* made = new AssetIndex();
        made->StartEmptySettings();
        for (const KUID& kuid : Keys())
            made->AddOrMergeRecord(AssetIndexRec(kuid), nullptr);
        return made;
    }();
    return *index;
}

struct MapYardstick
{
    std::shared_mutex lock;
    std::unordered_map<KUID, AssetIndexRec*, KUIDHash> map;
};

MapYardstick& FilledMap()
{
    static MapYardstick* yardstick = [] {
        MapYardstick* made = new MapYardstick();
        // Static because the map points into it after this lambda returns. The pointers are taken
        // in a second loop, once the vector is full, so no growth can move the records under them.
        static std::vector<AssetIndexRec> records;
        records.reserve(Keys().size());
        for (const KUID& kuid : Keys())
            records.push_back(AssetIndexRec(kuid));
        for (AssetIndexRec& record : records)
            made->map.emplace(record.kuid, &record);
        return made;
    }();
    return *yardstick;
}

void BM_IndexIsKnown(benchmark::State& state)
{
    AssetIndex& index = FilledIndex();
    const std::vector<KUID>& keys = Keys();
    for (auto _ : state) {
        int64_t found = 0;
        for (const KUID& kuid : keys)
            found += index.IsKnown(kuid);
        // Without a use of the sum the compiler could drop the lookups themselves.
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}

void BM_IndexLockRecordShared(benchmark::State& state)
{
    AssetIndex& index = FilledIndex();
    const std::vector<KUID>& keys = Keys();
    for (auto _ : state) {
        int64_t found = 0;
        for (const KUID& kuid : keys) {
            // Scoped to one pass of the loop, so every key pays for getting its lock and giving it
            // up again.
            AssetRecordLock lock = index.LockRecord(kuid, false);
            found += lock ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}

void BM_UnorderedMapSharedMutex(benchmark::State& state)
{
    MapYardstick& yardstick = FilledMap();
    const std::vector<KUID>& keys = Keys();
    for (auto _ : state) {
        int64_t found = 0;
        for (const KUID& kuid : keys) {
            // Taken and released once per key, so the time includes a shared lock for every
            // lookup, not one for the whole pass.
            std::shared_lock<std::shared_mutex> hold(yardstick.lock);
            found += yardstick.map.count(kuid);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}

} // namespace

// Rates are worked out from wall-clock time, so the items of all threads together are set against
// the time that really passed.
BENCHMARK(BM_IndexIsKnown)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_IndexLockRecordShared)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_UnorderedMapSharedMutex)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
