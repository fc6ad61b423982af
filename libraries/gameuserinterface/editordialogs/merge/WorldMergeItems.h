#pragma once

#include "merge/ObjectsMergeItems.h"

#include <memory>

class Objects;
class TrainList;
struct LayerOperation;
class WorldCel;

// A whole world's part of a route merge: its track cell (stretches and
// vertices), its object list and its train list. A layer's deletion and
// renumbering reach the track and objects; the shift moves every vertex and
// object directly; the ids of all lists move together through one layer
// operation, so a stretch keeps its ends, an object on the track its
// stretch, and a train's vehicles stand on their stretches' new ids (so
// they stand on the shifted track). Every offset is rounded up to even,
// keeping each item in its half (route or session). The track goes through
// memory as the cell's own file form, whole (the vertex list rides with the
// stretches); the trains as the train list's records, read after the track
// (a train stands on it). A train that cannot take its new id is left
// behind, and its list's next write fails.
//
// World thread only; no lock.
class WorldMergeItems : public MergeWorldItems
{
public:
    // Any part may be missing (null): it then holds and carries nothing.
    WorldMergeItems(WorldCel* cel, Objects* objects, TrainList* trains = nullptr);
    ~WorldMergeItems() override;

    void DeleteLayerItems(uint8_t layer) override;
    void RenumberLayers(const MergeLayerPlan::Table& newIds) override;
    void Translate(float dx, float dy) override;
    uint32_t GetListSize(List list) const override;
    bool KeepsList(List list) const override;
    uint32_t CountList(List list) const override;
    void OffsetIds(List list, uint32_t offset) override;
    void OffsetAllIds(const std::array<uint32_t, kListCount>& offsets) override;
    bool WriteList(List list, CXStream& stream) override;
    // False for a damaged track stream, track for a world without a cell,
    // fewer objects or trains than the stream named, or trains for a world
    // without a train list.
    bool ReadList(List list, CXStream& stream) override;

private:
    void RemapTrains(const LayerOperation& operation);

    WorldCel* m_cel;
    Objects* m_objects;
    TrainList* m_trains;
    bool m_trainsLeftBehind = false;
    std::unique_ptr<ObjectsMergeItems> m_objectItems;
};
