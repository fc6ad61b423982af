// Interning a million path-like names into the interned-string pool and
// finding them again, against std::unordered_set<std::string> doing the same.
// Look-ups run in a shuffled order (callers ask for names in no relation to
// the order they were made); the in-order rows stay, named as such, because
// that order walks both tables' memory front to back and flatters them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "text/ZelPString.h"
#include "text/ZelPStringPool.h"

namespace {

constexpr int Count = 1000000;

// Built once and never changed afterwards, which ShuffledNames relies on: it keeps pointers to
// these strings.
const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = [] {
        static const char* const kinds[] = {"textures", "meshes", "sounds", "scripts", "config"};
        static const char* const exts[] = {".tga", ".im", ".wav", ".gs", ".txt"};
        std::vector<std::string> v;
        v.reserve(Count);
        char buf[128];
        for (int i = 0; i < Count; ++i) {
            // The running number makes every name distinct, while the parts before it repeat. For
            // i = 1000 the result is "assets/kuid_00010/textures/part_200/item_1000.gs".
            // Neighbouring names share long beginnings, so comparing two of them has to go far
            // into the text.
            std::snprintf(buf, sizeof buf, "assets/kuid_%05d/%s/part_%03d/item_%d%s", i / 97, kinds[i % 5],
                          (i / 5) % 1000, i, exts[(i / 3) % 5]);
            v.emplace_back(buf);
        }
        return v;
    }();
    return names;
}

// The same names in a fixed shuffled order, so every run looks up alike.
const std::vector<const std::string*>& ShuffledNames()
{
    static const std::vector<const std::string*> shuffled = [] {
        std::vector<const std::string*> v;
        v.reserve(Names().size());
        // Only pointers are shuffled; the strings stay where Names put them. Both tables' shuffled
        // look-ups use this list, so they pay the same cost for reaching the names.
        for (const std::string& n : Names())
            v.push_back(&n);
        std::mt19937_64 random(0x5eed);
        std::shuffle(v.begin(), v.end(), random);
        return v;
    }();
    return shuffled;
}

// Measures filling an empty pool. Each pass gets a new pool, since in a used one the names would
// already be present and the calls would turn into look-ups.
void BM_PStringPool_Intern(benchmark::State& state)
{
    const auto& names = Names();
    for (auto _ : state) {
        state.PauseTiming();
        auto pool = std::make_unique<Zel::PStringPool>();
        state.ResumeTiming();
        for (const std::string& n : names)
            benchmark::DoNotOptimize(pool->InternN(n.data(), static_cast<uint32_t>(n.size())));
        // Tearing down a pool of a million entries is kept off the clock, as building it was.
        state.PauseTiming();
        pool.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

// Fills the pool before timing starts, then asks for each name again in shuffled order.
void BM_PStringPool_Lookup(benchmark::State& state)
{
    const auto& names = Names();
    const auto& order = ShuffledNames();
    Zel::PStringPool pool;
    // Holds the references from the first interning through the whole run, so the Release in the
    // timed loop never gives up an entry's last one.
    std::vector<Zel::PStringEntry*> entries;
    entries.reserve(names.size());
    for (const std::string& n : names)
        entries.push_back(pool.InternN(n.data(), static_cast<uint32_t>(n.size())));
    for (auto _ : state) {
        // Interning a present text is the pool's lookup: it finds the entry and takes a reference.
        for (const std::string* n : order) {
            Zel::PStringEntry* e = pool.InternN(n->data(), static_cast<uint32_t>(n->size()));
            benchmark::DoNotOptimize(e);
            // Gives back the reference just taken, so each pass starts with the same counts. Its
            // cost is part of the measured look-up.
            Zel::PStringPool::Release(e);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

// Differs from the shuffled look-up only in its order: names are asked for as they were interned.
void BM_PStringPool_LookupInOrder(benchmark::State& state)
{
    const auto& names = Names();
    Zel::PStringPool pool;
    std::vector<Zel::PStringEntry*> entries;
    entries.reserve(names.size());
    for (const std::string& n : names)
        entries.push_back(pool.InternN(n.data(), static_cast<uint32_t>(n.size())));
    for (auto _ : state) {
        for (const std::string& n : names) {
            Zel::PStringEntry* e = pool.InternN(n.data(), static_cast<uint32_t>(n.size()));
            benchmark::DoNotOptimize(e);
            Zel::PStringPool::Release(e);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void BM_PString_GlobalInternAndLookup(benchmark::State& state)
{
    const auto& names = Names();
    for (auto _ : state) {
        // Keeps every string alive during the second loop, so that loop finds names already
        // interned instead of adding them again.
        std::vector<Zel::PString> held;
        held.reserve(names.size());
        for (const std::string& n : names)
            held.emplace_back(n.data(), static_cast<uint32_t>(n.size()));
        for (const std::string& n : names)
            benchmark::DoNotOptimize(Zel::PString(n.data(), static_cast<uint32_t>(n.size())));
        // Dropping the held strings and calling Sweep once per bucket happen off the clock, so
        // clean-up is not charged to interning.
        state.PauseTiming();
        held.clear();
        Zel::PStringPool* pool = Zel::PStringPool::Global();
        for (uint32_t b = 0; b < pool->BucketCount(); ++b)
            pool->Sweep();
        state.ResumeTiming();
    }
    // Each pass handles every name twice, once to intern it and once to find it.
    state.SetItemsProcessed(state.iterations() * Count * 2);
}

// The set's counterpart to the intern row, with the same split: building and destroying the set
// are untimed. Nothing is reserved, so the rehashing that comes with growth is measured.
void BM_UnorderedSet_Insert(benchmark::State& state)
{
    const auto& names = Names();
    for (auto _ : state) {
        state.PauseTiming();
        auto set = std::make_unique<std::unordered_set<std::string>>();
        state.ResumeTiming();
        for (const std::string& n : names)
            benchmark::DoNotOptimize(set->insert(n));
        state.PauseTiming();
        set.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

// The set is filled ahead of the timed loop. Unlike the pool's look-up, find takes no reference
// and changes nothing, so these rows carry no cost for counting.
void BM_UnorderedSet_Lookup(benchmark::State& state)
{
    const auto& names = Names();
    const auto& order = ShuffledNames();
    std::unordered_set<std::string> set(names.begin(), names.end());
    for (auto _ : state) {
        for (const std::string* n : order)
            benchmark::DoNotOptimize(set.find(*n));
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

// Asks in the order of insertion, to be read against the pool's row of the same order.
void BM_UnorderedSet_LookupInOrder(benchmark::State& state)
{
    const auto& names = Names();
    std::unordered_set<std::string> set(names.begin(), names.end());
    for (auto _ : state) {
        for (const std::string& n : names)
            benchmark::DoNotOptimize(set.find(n));
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

// The set's counterpart to the global pool row: both loops are timed together and count as two
// operations a name.
void BM_UnorderedSet_InsertAndLookup(benchmark::State& state)
{
    const auto& names = Names();
    for (auto _ : state) {
        std::unordered_set<std::string> set;
        for (const std::string& n : names)
            set.insert(n);
        for (const std::string& n : names)
            benchmark::DoNotOptimize(set.find(n));
        state.PauseTiming();
        // Frees the million nodes while the clock is stopped; left to the destructor at the end of
        // the pass, that work would be timed.
        set.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Count * 2);
}

// Rows are registered in pairs, the pool's first and then the set's, so that the two to be
// compared stand next to each other in the report.
BENCHMARK(BM_PStringPool_Intern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PStringPool_Lookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_Lookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PStringPool_LookupInOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_LookupInOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PString_GlobalInternAndLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_InsertAndLookup)->Unit(benchmark::kMillisecond);

} // namespace
