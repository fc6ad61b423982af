#pragma once

#include "merge/RouteMerge.h"

class Objects;

// The object list's part of a route merge, over a world's real object list
// (Objects): layers deleted and renumbered through the list's own layer
// operations, positions moved directly, ids offset in place and the list
// carried through memory as the list's own records. Even ids are the route's
// half and odd ids the session's, so an odd offset is rounded up to keep
// every object in its half.
//
// It carries the objects alone: the track's and the trains' lists report no
// id slots and write nothing here.
//
// World thread only (the object list's thread); no lock.
class ObjectsMergeItems : public MergeWorldItems
{
public:
    explicit ObjectsMergeItems(Objects& objects) : m_objects(objects) {}

    void DeleteLayerItems(uint8_t layer) override;
    void RenumberLayers(const MergeLayerPlan::Table& newIds) override;
    void Translate(float dx, float dy) override;
    uint32_t GetListSize(List list) const override;
    // An object whose id would leave the list's range stays where it was and
    // the next write of the list fails.
    void OffsetIds(List list, uint32_t offset) override;
    // The object count, then the records; false after a failed offset.
    bool WriteList(List list, CXStream& stream) override;
    // False when the stream holds no count or fewer objects came in than it named.
    bool ReadList(List list, CXStream& stream) override;

private:
    Objects& m_objects;
    bool m_offsetFailed = false;
};
