/*
 * Applies the steps of a route merge to a whole world, made up of a track cell, an object list and
 * a train list. Layer edits and moves go to the objects and then the track, while id offsets go to
 * all three parts through one shared operation. WriteList and ReadList are a matched pair: each
 * list starts with a count or a flag, so a missing part can still be written and read. The vertex
 * list has no data of its own in the streams. A train that could not be renumbered sets a flag
 * that makes the later write fail, so ids have to be offset before writing.
 */
#include "merge/WorldMergeItems.h"

#include "Objects.h"
#include "coordinates/WorldCoordinate.h"
#include "graph/LayerOperation.h"
#include "graph/LayerTable.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "streams/CXStream.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"

#include <vector>

WorldMergeItems::WorldMergeItems(WorldCel* cel, Objects* objects, TrainList* trains)
    : m_cel(cel), m_objects(objects), m_trains(trains),
      m_objectItems(objects ? std::make_unique<ObjectsMergeItems>(*objects) : nullptr)
{
}

WorldMergeItems::~WorldMergeItems() = default;

void WorldMergeItems::DeleteLayerItems(uint8_t layer)
{
    if (m_objectItems)
        m_objectItems->DeleteLayerItems(layer);
    if (m_cel)
    {
        LayerChange change;
        change.deleted = layer;
        m_cel->ApplyLayerChange(change);
    }
}

void WorldMergeItems::RenumberLayers(const MergeLayerPlan::Table& newIds)
{
    if (m_objectItems)
        m_objectItems->RenumberLayers(newIds);
    if (m_cel)
    {
        LayerChange change;
        // The table's negative entries become the change's own kNoLayer marker; other entries are
        // copied as they are.
        for (size_t i = 0; i < 256; ++i)
            change.map[i] = newIds[i] < 0 ? LayerChange::kNoLayer : uint16_t(newIds[i]);
        m_cel->ApplyLayerChange(change);
    }
}

void WorldMergeItems::Translate(float dx, float dy)
{
    if (m_objectItems)
        m_objectItems->Translate(dx, dy);
    if (!m_cel)
        return;
    // The vertices are collected first, so none is moved while the list is being walked.
    std::vector<TrackVertex*> vertices;
    m_cel->Vertices().ForEach([&](WorldListItem* item) { vertices.push_back(static_cast<TrackVertex*>(item)); });
    for (TrackVertex* vertex : vertices)
    {
        WorldCoordinate at = vertex->GetPosition();
        at.TranslateXYZ(dx, dy, 0.0f);
        at.Normalise();
        vertex->SetPosition(at);
    }
}

// These are id slots, not items. Offsets built on them clear the whole id range of a list, even
// when few of its ids are in use; CountList gives the number of items.
uint32_t WorldMergeItems::GetListSize(List list) const
{
    switch (list)
    {
    case kStretches:
        return m_cel ? m_cel->Stretches().GetIdBound() : 0;
    case kVertices:
        return m_cel ? m_cel->Vertices().GetIdBound() : 0;
    case kObjects:
        return m_objectItems ? m_objectItems->GetListSize(kObjects) : 0;
    case kTrains:
        return m_trains ? m_trains->GetIdBound() : 0;
    default:
        return 0;
    }
}

bool WorldMergeItems::KeepsList(List list) const
{
    switch (list)
    {
    case kStretches:
    case kVertices:
        return m_cel != nullptr;
    case kObjects:
        return m_objects != nullptr;
    default:
        return m_trains != nullptr;
    }
}

uint32_t WorldMergeItems::CountList(List list) const
{
    switch (list)
    {
    case kStretches:
        return m_cel ? m_cel->Stretches().CountItems() : 0;
    case kVertices:
        return m_cel ? m_cel->Vertices().CountItems() : 0;
    case kObjects:
        return m_objects ? m_objects->GetList().CountItems() : 0;
    default:
        return m_trains ? m_trains->CountItems() : 0;
    }
}

void WorldMergeItems::OffsetIds(List list, uint32_t offset)
{
    // A single list is offset through the same path as all of them, with 0 for the others.
    // References to the moved items are thus mapped along with the items.
    std::array<uint32_t, kListCount> offsets{};
    offsets[size_t(list)] = offset;
    OffsetAllIds(offsets);
}

void WorldMergeItems::OffsetAllIds(const std::array<uint32_t, kListCount>& offsets)
{
    std::array<int32_t, kListCount> even{};
    bool any = false;
    for (size_t l = 0; l < offsets.size(); ++l)
    {
        // An offset of 7 becomes 8, which keeps odd ids odd and even ids even. Larger values are
        // capped at kMaxId before they are turned into signed numbers.
        const uint32_t rounded = offsets[l] + (offsets[l] & 1u);
        even[l] = rounded > uint32_t(WorldList::kMaxId) ? int32_t(WorldList::kMaxId) : int32_t(rounded);
        any |= rounded != 0;
    }
    if (!any)
        return;
    // One operation serves track, objects and trains, so a stretch id is mapped the same way
    // wherever it is used. The trains come last, when the track has already been through the
    // operation.
    LayerOperation operation;
    operation.InitOffsets(even[kStretches], even[kVertices], even[kObjects], even[kTrains]);
    if (m_cel)
        m_cel->DeleteUnless(operation);
    if (m_objects)
        m_objects->DeleteUnless(operation);
    if (m_trains)
        RemapTrains(operation);
}

void WorldMergeItems::RemapTrains(const LayerOperation& operation)
{
    // The trains first: ids change under the walk.
    for (TrainControls* train : m_trains->GetTrains())
    {
        for (TrainVehicle* vehicle : train->GetVehicles())
        {
            Trackpos at;
            // A vehicle without a track position, or with stretch -1, has no stretch id to map and
            // is left alone.
            if (!vehicle->GetTrackpos(at) || at.stretchId == -1)
                continue;
            at.stretchId = operation.Map(LayerOperation::kStretch, at.stretchId);
            vehicle->SetTrackpos(at);
        }
        // The train's own id changes only after its vehicles have been given their new stretch
        // ids. A result of -1 and an id the train can't take are handled alike.
        const int32_t mapped = operation.Map(LayerOperation::kTrain, int32_t(train->GetId()));
        if (mapped == -1 || !train->ChangeId(uint32_t(mapped)))
        {
            // Out of the list now: it goes, its vehicles stay where they stand.
            m_trainsLeftBehind = true;
            train->DestroyTrain(false);
            delete train;
        }
    }
}

bool WorldMergeItems::WriteList(List list, CXStream& stream)
{
    if (list == kTrains)
    {
        // The number of trains, then (when there are any) the list's records.
        const uint32_t count = m_trains ? m_trains->CountItems() : 0;
        // After a train was left behind nothing is written, not even the count, and the merge
        // stops before the destination changes.
        if (m_trainsLeftBehind || stream.Write(&count, sizeof count) != sizeof count)
            return false;
        if (count)
            m_trains->SaveItems(stream, 0, 0);
        return !stream.HasFailed();
    }
    if (list == kObjects)
    {
        if (m_objectItems)
            return m_objectItems->WriteList(list, stream);
        // A world without objects still writes a count of 0, because the reader expects a count in
        // every object stream.
        const uint32_t none = 0;
        return stream.Write(&none, sizeof none) == sizeof none;
    }
    // Vertices write nothing and succeed, as they are saved with the stretches by the cell.
    if (list != kStretches)
        return true;
    const uint32_t hasTrack = m_cel ? 1 : 0;
    if (stream.Write(&hasTrack, sizeof hasTrack) != sizeof hasTrack)
        return false;
    if (m_cel)
        m_cel->Save(stream, 0);
    return true;
}

bool WorldMergeItems::ReadList(List list, CXStream& stream)
{
    if (list == kTrains)
    {
        uint32_t count = 0;
        if (stream.ReadBytes(&count, sizeof count) != sizeof count)
            return false;
        // No trains is a success even for a world without a train list; only a count above 0 needs
        // one.
        if (!count)
            return true;
        if (!m_trains)
            return false;
        const uint32_t before = m_trains->CountItems();
        m_trains->Load(stream, false, 0);
        // The number must match exactly: 3 trains before and 2 in the stream have to give 5.
        return m_trains->CountItems() == before + count;
    }
    if (list == kObjects)
    {
        if (m_objectItems)
            return m_objectItems->ReadList(list, stream);
        uint32_t count = 0;
        // Without an object list only an empty stream can be accepted, since there is nowhere to
        // put the objects.
        return stream.ReadBytes(&count, sizeof count) == sizeof count && count == 0;
    }
    if (list != kStretches)
        return true;
    uint32_t hasTrack = 0;
    if (stream.ReadBytes(&hasTrack, sizeof hasTrack) != sizeof hasTrack)
        return false;
    if (!hasTrack)
        return true;
    // A stream that holds track needs a cell to load it into, so a world without one fails here.
    return m_cel && m_cel->Load(stream, 0);
}
