#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CXStream;
class CXStreamDynamicBuffer;
class LayerTable;
struct WorldCoordinate;

// The layer plan of a route merge. Merge ids: the destination's route layers
// 0..63, the source's route layers 64..127 (its own id + 64), the
// destination's session layers 128..191. The merge table names, for each
// merge id, the merge id its contents go to (itself at the start; -1 for a
// missing or deleted layer); a chain of merges ends at an entry naming itself.
class MergeLayerPlan
{
public:
    using Table = std::array<int16_t, 256>;
    struct Entry
    {
        uint8_t id; // merge id
        std::string name;
    };
    struct NewIds
    {
        Table destination; // by the destination's own layer ids
        Table source;      // by the source's own layer ids (0..63)
    };
    static constexpr size_t kMaxEntries = 63;

    // Every layer of both routes in ascending merge id order.
    void Fill(const LayerTable& destination, const LayerTable& source);
    // Final targets numbered 0, 1, ... (below 128) and 128, 129, ... without
    // gaps; -1 for a deleted layer or a broken chain.
    static NewIds ComputeNewLayerIds(const Table& table);
    NewIds ComputeNewLayerIds() const { return ComputeNewLayerIds(m_table); }

    bool DeleteLayer(uint8_t id);
    // False for a missing layer or target, or one that is the layer itself.
    bool MergeLayer(uint8_t from, uint8_t into);
    bool IsNameInUse(const std::string& name) const;
    bool Rename(uint8_t id, const std::string& name);
    // The string key of the first problem of the lists, empty when none.
    std::string Check() const;

    const Table& GetTable() const { return m_table; }
    const std::vector<Entry>& GetRouteEntries() const { return m_route; }
    const std::vector<Entry>& GetSessionEntries() const { return m_session; }

private:
    Table m_table{};
    std::vector<Entry> m_route, m_session;
};

// What a merge does to one world's items (the destination's or the merge
// world's): objects and track by layer, positions, ids and list transfers.
class MergeWorldItems
{
public:
    enum List : int32_t
    {
        kStretches = 0,
        kVertices = 1,
        kObjects = 2,
        kTrains = 3,
        kListCount = 4,
    };
    virtual ~MergeWorldItems() = default;
    virtual void DeleteLayerItems(uint8_t layer) = 0;
    // Items move to newIds[their layer] (-1: stay).
    virtual void RenumberLayers(const MergeLayerPlan::Table& newIds) = 0;
    // Every track vertex and map object moves by the metres given, directly
    // (no placement rule or grid snapping applies).
    virtual void Translate(float dx, float dy) = 0;
    // The number of id slots of a list.
    virtual uint32_t GetListSize(List list) const = 0;
    virtual void OffsetIds(List list, uint32_t offset) = 0;
    // Every list's ids at once, before any list is written: items that name
    // each other across lists (track ends, objects on track) renumber
    // together. By default each list on its own.
    virtual void OffsetAllIds(const std::array<uint32_t, kListCount>& offsets)
    {
        for (int32_t l = 0; l < kListCount; ++l)
            OffsetIds(List(l), offsets[size_t(l)]);
    }
    // Whether the world keeps such a list at all, and how many items it
    // holds: a merge whose source holds items of a list the destination
    // keeps none of is refused before either world changes.
    virtual bool KeepsList(List) const { return true; }
    virtual uint32_t CountList(List list) const { return GetListSize(list); }
    // False when the list could not be written or read whole.
    virtual bool WriteList(List list, CXStream& stream) = 0;
    virtual bool ReadList(List list, CXStream& stream) = 0;
};

// Moves a position by whole 720 m cells.
void ShiftByCells(WorldCoordinate& position, int16_t cellsX, int16_t cellsY);

// Carries out a planned merge of the merge world M into the destination D:
// layers rebuilt from the plan, deleted layers' contents removed, the rest
// renumbered, the source shifted by the offset and its track, objects and
// trains moved over with ids above every destination id. Every list goes
// through memory, and D takes nothing until all of them were written whole;
// a merge that cannot run (a locked half, a layer that cannot be added)
// leaves both worlds as they were. False when the merge did not happen.
class RouteMerge
{
public:
    static constexpr const char* kTempLayerFormat = "__tmp_merge_layer_%d";

    RouteMerge(LayerTable& destination, LayerTable& source, MergeWorldItems& destinationItems,
               MergeWorldItems& sourceItems)
        : m_d(destination), m_m(source), m_dItems(destinationItems), m_mItems(sourceItems)
    {
    }
    ~RouteMerge();

    bool Run(const MergeLayerPlan& plan, int16_t offsetX, int16_t offsetY);
    // The layer pass alone, on both worlds.
    bool MergeLayers(const MergeLayerPlan& plan);
    // Id offsets per list: the larger of the two worlds' list sizes.
    std::array<uint32_t, MergeWorldItems::kListCount> ComputeIdOffsets() const;
    const std::string& GetError() const { return m_error; }

private:
    bool Fail(const std::string& why);
    bool CheckLists();
    bool CheckLayers(const MergeLayerPlan& plan);
    bool FillUp(LayerTable& table, int kind, size_t wanted);
    bool SourceLayers(const MergeLayerPlan& plan);
    bool DestinationLayers(const MergeLayerPlan& plan);
    bool WriteSource();
    bool ReadIntoDestination();

    LayerTable& m_d;
    LayerTable& m_m;
    MergeWorldItems& m_dItems;
    MergeWorldItems& m_mItems;
    std::string m_error;
    int m_counter = 1;
    std::array<std::unique_ptr<CXStreamDynamicBuffer>, MergeWorldItems::kListCount> m_streams;
};
