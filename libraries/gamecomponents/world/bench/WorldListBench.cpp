/*
 * Times four operations on a synthetic world of placed items: lookup by id, saving, loading and a
 * box search through the spatial index. Fill seeds its generator with a constant, so equal
 * arguments give the same layout from run to run. Loading depends on PlacedFactory, which rebuilds
 * an item by handing the stream to PlacedItem::Load, so Load and Save have to agree byte for byte.
 */
#include "coordinates/SpatialCellIndex.h"
#include "items/WorldList.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "system/WorldItemFactory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kClass = WorldItemFactory::ClassIdOf("bnCH");

// A placed item with a small record: its position and a word.
class PlacedItem : public WorldListItem
{
public:
    uint32_t GetClassId() const override { return kClass; }
    KUID GetAssetKUID() const override { return KUID(100, 7, 0); }
    void GetBounds(WorldBox& box) const override
    {
        // InitAround takes a mutable reference and may normalise it, so this const method passes a
        // copy.
        WorldCoordinate at = position;
        box.InitAround(at, 5.0f);
    }
    // The record is 20 bytes: two 2-byte cells, 12 bytes covering x, y and z in one read, and the
    // word. The normalised flag is not stored, so a loaded position keeps the default true, as
    // Fill sets it.
    void Load(CXStream& stream) override
    {
        stream.ReadBytes(&position.cellX, 2);
        stream.ReadBytes(&position.cellY, 2);
        stream.ReadBytes(&position.x, 12);
        stream.ReadBytes(&word, 4);
    }
    void Save(CXStream& stream) override
    {
        stream.Write(&position.cellX, 2);
        stream.Write(&position.cellY, 2);
        stream.Write(&position.x, 12);
        stream.Write(&word, 4);
    }
    WorldCoordinate position;
    uint32_t word = 0;
};

class PlacedFactory : public WorldItemFactory
{
public:
    PlacedFactory() : WorldItemFactory(kClass, Zel::PString("bench")) {}
    WorldFactoryItem* Create(W2WorldState*, CXStream* stream) override
    {
        auto* item = new PlacedItem();
        item->Load(*stream);
        return item;
    }
};
const PlacedFactory g_factory;

// Items spread over a square of cells, one id each (even and odd).
void Fill(WorldList& list, int64_t count, int cells)
{
    std::mt19937 random(7);
    // Offsets stay inside the cell, which is why Fill can mark its positions as normalised.
    std::uniform_real_distribution<float> offset(0.0f, 720.0f);
    std::uniform_int_distribution<int> cell(0, cells - 1);
    for (int64_t i = 0; i < count; ++i) {
        auto* item = new PlacedItem();
        item->position =
            WorldCoordinate(int16_t(cell(random)), int16_t(cell(random)), offset(random), offset(random), 0.0f, true);
        item->word = uint32_t(i);
        list.Add(item, int32_t(i & 1));
    }
}

void BM_WorldListLookup(benchmark::State& state)
{
    WorldList list(nullptr, 9, 3);
    Fill(list, state.range(0), 16);
    std::vector<uint32_t> ids;
    std::mt19937 random(3);
    // The distribution includes its upper limit, hence the minus one.
    std::uniform_int_distribution<uint32_t> id(0, list.GetIdBound() - 1);
    // Ids are drawn ahead of the timed loop so that the random generator is not measured.
    for (int i = 0; i < 4096; ++i)
        ids.push_back(id(random));
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.GetItem(ids[next]));
        // The mask wraps 4096 back to 0 and works because the number of ids is a power of two;
        // change both together.
        next = (next + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldListLookup)->Arg(100000);

void BM_WorldListSave(benchmark::State& state)
{
    WorldList list(nullptr, 9, 3);
    Fill(list, state.range(0), 16);
    for (auto _ : state) {
        // A new buffer per pass makes each save start empty, so the buffer's growth is part of the
        // time.
        CXStreamDynamicBuffer out;
        list.SaveItems(out, 0, 0);
        benchmark::DoNotOptimize(out.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorldListSave)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WorldListLoad(benchmark::State& state)
{
    WorldList source(nullptr, 9, 3);
    Fill(source, state.range(0), 16);
    CXStreamDynamicBuffer saved;
    source.SaveItems(saved, 0, 0);
    for (auto _ : state) {
        WorldList list(nullptr, 9, 3);
        // Without the rewind, a second pass would start where the first stopped reading.
        saved.Seek(0, 0);
        list.Load(saved, true, WorldList::kLoadProfileData);
        benchmark::DoNotOptimize(list.CountItems());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorldListLoad)->Arg(100000)->Unit(benchmark::kMillisecond);

// A 500 m radius search among items spread over 32 x 32 cells.
void BM_SpatialBoxQuery(benchmark::State& state)
{
    WorldList list(nullptr, 9, 3);
    SpatialCellIndex index;
    list.SetSpatialIndex(&index);
    Fill(list, state.range(0), 32);
    int64_t found = 0;
    int16_t cell = 0;
    for (auto _ : state) {
        // The centre moves one column per pass and seven rows modulo 32: pass 5 searches around
        // cell (5, 3). The masks also keep the indices in 0 to 31 after the counter wraps to
        // negative values.
        WorldCoordinate centre(int16_t(cell & 31), int16_t((cell * 7) & 31), 360.0f, 360.0f, 0.0f, true);
        WorldBox box;
        // From offset 360 the box runs from -140 to 860, three cells each way, so the query looks
        // up 9 cells directly.
        box.InitAround(centre, 500.0f);
        box.SetUnboundedZ();
        for (SpatialBoxQuery q(index, box); q.IsValid(); q.Next())
            ++found;
        ++cell;
    }
    // An item whose bounds straddle a cell edge is counted once for each searched cell holding it.
    state.counters["items/query"] = double(found) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    // The index is declared after the list and so destroyed first; detaching it keeps the list
    // from using a dead index.
    list.SetSpatialIndex(nullptr);
}
BENCHMARK(BM_SpatialBoxQuery)->Arg(100000);

} // namespace
