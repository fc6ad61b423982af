/*
 * Makes the track's own item kinds for the cell whose load is running and hands every other kind
 * to the wrapped services.
 */
#include "graph/TrackItemServices.h"

#include "graph/TrackBridge.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "system/WorldItemFactory.h"

WorldListItem* TrackItemServices::Construct(const WorldItemKind& kind, W2WorldState* world, const KUID& kuid,
                                            uint32_t cameraMode)
{
    WorldCel* cel = WorldCel::LoadingCel();
    // Without a running load a track kind yields null and is not offered to the wrapped services.
    if (kind.classId == kClassIdTrackStretch)
        return cel ? new TrackStretch(cel, 0) : nullptr;
    if (kind.classId == kClassIdTrackBridge)
        return cel ? new TrackBridge(cel, 0) : nullptr;
    if (kind.classId == kClassIdTrackVertex)
        return cel ? new TrackVertex(cel, WorldCoordinate()) : nullptr;
    return m_inner ? m_inner->Construct(kind, world, kuid, cameraMode) : nullptr;
}

bool TrackItemServices::StretchLength(W2WorldState* world, int32_t stretchId, float& length)
{
    WorldCel* cel = WorldCel::LoadingCel();
    // The sign is tested before the cast, as -1 would otherwise become 4294967295. An id the cell
    // does not know goes to the wrapped services.
    TrackStretch* s = cel && stretchId >= 0 ? cel->GetTrackStretch(uint32_t(stretchId)) : nullptr;
    if (!s)
        return m_inner ? m_inner->StretchLength(world, stretchId, length) : false;
    length = s->GetLength();
    return true;
}
