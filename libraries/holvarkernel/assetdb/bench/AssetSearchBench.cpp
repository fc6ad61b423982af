// Searching 100,000 records with a two-field filter (build and a word of the
// name) through AssetIndex::FindAssets, against a plain loop applying the
// same predicate to a std::vector of the same records.

#include "filters/KOBFilterElement.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDBlockList.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kRecords = 100000;

// Both benchmarks go through this one predicate, so they accept the same records and differ only
// in how they reach them.
bool Accept(const AssetIndexRec& record)
{
    return record.build >= 3.5f && std::strstr(record.name.Text(), "7") != nullptr;
}

class TwoFieldFilter : public KOBFilterElement
{
public:
    KOBFilterMatch Match(AssetIndexRec& record, bool) const override
    {
        return Accept(record) ? KOBFilterMatch::Match : KOBFilterMatch::NoMatch;
    }
};

AssetIndexRec MakeRecord(int32_t i)
{
    AssetIndexRec record(KUID(2000 + i % 89, i, 0));
    // 7919 shares no factor with 100,000, so the numbers are 0 to 99,999 reordered without
    // repeats: i = 13 gives 102947 % 100000, "Asset 2947". The largest product, about 792 million,
    // still fits in 32 bits.
    record.name = CXString::Format("Asset %d", (i * 7919) % kRecords);
    // Cycles through 2.0 to 5.5 in steps of 0.5. An i % 8 of 3 or more reaches the 3.5 that Accept
    // asks for, so five records in eight pass the build test.
    record.build = float(i % 8) * 0.5f + 2.0f;
    return record;
}

AssetIndex& FilledIndex()
{
    static AssetIndex* index = [] {
        AssetIndex* made = new AssetIndex();
        for (int32_t i = 0; i < kRecords; ++i)
            made->AddOrMergeRecord(MakeRecord(i), nullptr);
        made->SortRecords(false);
        return made;
    }();
    return *index;
}

std::vector<AssetIndexRec>& PlainRecords()
{
    static std::vector<AssetIndexRec> records = [] {
        std::vector<AssetIndexRec> out;
        // Copies the records by value in display order, so the plain loop reads one contiguous
        // array and no longer touches the index.
        for (AssetIndexRec* record : FilledIndex().SnapshotDisplayOrder())
            out.push_back(*record);
        return out;
    }();
    return records;
}

void BM_FindAssets(benchmark::State& state)
{
    AssetIndex& index = FilledIndex();
    TwoFieldFilter filter;
    for (auto _ : state) {
        KUIDBlockList results;
        index.FindAssets(filter, results);
        benchmark::DoNotOptimize(results.Size());
    }
    // Counts records searched, not records found, as BM_PlainLoop does, so the two rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FindAssets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainLoop(benchmark::State& state)
{
    // Fetched before the timed loop, so building the index and the copies is not measured.
    const std::vector<AssetIndexRec>& records = PlainRecords();
    for (auto _ : state) {
        std::vector<KUID> results;
        for (const AssetIndexRec& record : records)
            if (Accept(record))
                results.push_back(record.kuid);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
