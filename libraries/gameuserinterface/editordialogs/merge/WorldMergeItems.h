#pragma once

#include "merge/ObjectsMergeItems.h"

#include <memory>

class Objects;
class WorldCel;

// A whole world's part of a route merge: its track cell (stretches and
// vertices) and its object list. A layer's deletion and renumbering reach
// both; the shift moves every vertex and object directly; the ids of all
// lists move together through one layer operation, so a stretch keeps its
// ends and an object on the track its stretch. Every offset is rounded up
// to even, keeping each item in its half (route or session). The track goes
// through memory as the cell's own file form, whole (the vertex list rides
// with the stretches); the trains' list is not carried.
//
// World thread only; no lock.
class WorldMergeItems : public MergeWorldItems
{
public:
    // Either part may be missing (null): it then holds and carries nothing.
    WorldMergeItems(WorldCel* cel, Objects* objects);
    ~WorldMergeItems() override;

    void DeleteLayerItems(uint8_t layer) override;
    void RenumberLayers(const MergeLayerPlan::Table& newIds) override;
    void Translate(float dx, float dy) override;
    uint32_t GetListSize(List list) const override;
    void OffsetIds(List list, uint32_t offset) override;
    void OffsetAllIds(const std::array<uint32_t, kListCount>& offsets) override;
    bool WriteList(List list, CXStream& stream) override;
    // False for a damaged track stream, track for a world without a cell, or
    // fewer objects than the stream named.
    bool ReadList(List list, CXStream& stream) override;

private:
    WorldCel* m_cel;
    Objects* m_objects;
    std::unique_ptr<ObjectsMergeItems> m_objectItems;
};
