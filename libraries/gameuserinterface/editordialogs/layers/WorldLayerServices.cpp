/*
 * Carries out the layer dialogs' requests on a world's undo history, object list and track cell.
 * These are looked up anew in each call, and a query answers false when the world lacks the one it
 * needs. A change is meant to run as BeginUndoStep, RecordLayer for the slots, ApplyLayerChange,
 * then EndUndoStep.
 */
#include "layers/WorldLayerServices.h"

#include "Objects.h"
#include "graph/LayerTable.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"
#include "undo/UndoStateBuffer.h"


namespace
{

// Null without a history or an open step; RecordLayer then records nothing, and ApplyLayerChange
// passes the null on.
UndoStateBuffer* OpenStep(W2WorldState& world)
{
    UndoHistory* history = world.GetUndoHistory();
    return history ? history->OpenStep() : nullptr;
}

} // namespace

void WorldLayerServices::BeginUndoStep()
{
    UndoHistory* history = m_world.GetUndoHistory();
    // A step already open (the caller's) takes the records; it is not ended here.
    m_stepOpened = history && !history->OpenStep() && history->BeginStep();
}

// Has to come before the table changes, so that the step holds the slot as it was.
void WorldLayerServices::RecordLayer(uint8_t id)
{
    if (UndoStateBuffer* step = OpenStep(m_world))
        step->RecordModify(TrackUndoItems::FromLayer(id, false));
}

void WorldLayerServices::EndUndoStep()
{
    if (!m_stepOpened)
        return;
    // Cleared first, so a second call without a new BeginUndoStep ends nothing.
    m_stepOpened = false;
    if (UndoHistory* history = m_world.GetUndoHistory())
        history->EndStep();
}

bool WorldLayerServices::HasObjectsOnLayer(uint8_t id) const
{
    const Objects* objects = Objects::Find(&m_world);
    return objects && objects->IsLayerUsed(id);
}

bool WorldLayerServices::HasTrackOnLayer(uint8_t id) const
{
    const WorldCel* cel = TrackWorldMembers::GetWorldCel(m_world);
    return cel && cel->LayerHasTrack(id);
}

bool WorldLayerServices::LayerCarriesLaterObjects(uint8_t layer) const
{
    const WorldCel* cel = TrackWorldMembers::GetWorldCel(m_world);
    return cel && cel->LayerCarriesLaterObjects(layer);
}

bool WorldLayerServices::HasLayerOrderConflict(const std::array<int16_t, 256>& order, uint8_t& stretchLayer) const
{
    const WorldCel* cel = TrackWorldMembers::GetWorldCel(m_world);
    return cel && cel->HasLayerOrderConflict(order, &stretchLayer);
}

void WorldLayerServices::ApplyLayerChange(const LayerChange& change)
{
    UndoStateBuffer* step = OpenStep(m_world);
    if (Objects* objects = Objects::Find(&m_world))
    {
        // Deletion uses the old id and so precedes the remap. If layer 2 goes and 3 becomes 2,
        // remapping first would put layer 3's objects on 2 and the deletion would take them.
        if (change.deleted >= 0)
            objects->DeleteLayer(uint8_t(change.deleted), step);
        uint16_t map[256];
        // RemapLayers gets 0x8000 for no layer, a value outside the ids 0 to 255.
        for (size_t i = 0; i < 256; ++i)
            map[i] = change.map[i] == LayerChange::kNoLayer ? uint16_t(0x8000u) : change.map[i];
        objects->RemapLayers(map, nullptr, step);
    }
    if (WorldCel* cel = TrackWorldMembers::GetWorldCel(m_world))
        cel->ApplyLayerChange(change);
}
