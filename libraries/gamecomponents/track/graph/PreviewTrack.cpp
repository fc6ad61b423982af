/*
 * Makes one straight stretch or bridge between two new vertices, each half the length from the
 * preview centre along y, and takes back its work when a vertex or link fails.
 */
#include "graph/PreviewTrack.h"

#include "graph/TrackBridge.h"
#include "graph/TrackBridgeEdits.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "persistence/W2PreviewScene.h"

uint32_t BuildPreviewTrack(WorldCel& cel, const KUID& track, bool bridge, float bridgeHeight, float length)
{
    const uint32_t id = bridge ? cel.NewTrackBridge(0) : cel.NewTrackStretch(0);
    TrackStretch* stretch = id != kWorldNoId ? cel.GetTrackStretch(id) : nullptr;
    if (!stretch)
        return kWorldNoId;
    if (!track.IsNull())
        stretch->SetTrackAsset(track);
    const float offset = bridge ? -bridgeHeight : 0.0f;
    WorldCoordinate a = W2PreviewPlan::Centre(), b = W2PreviewPlan::Centre();
    // With length 20 and bridgeHeight 5 the ends lie at y -10 and +10 from the centre, 5 below it.
    a.TranslateXYZ(0.0f, -length / 2.0f, offset);
    b.TranslateXYZ(0.0f, length / 2.0f, offset);
    a.Normalise();
    b.Normalise();
    TrackVertex* va = cel.GetTrackVertex(cel.NewTrackVertex(a));
    TrackVertex* vb = cel.GetTrackVertex(cel.NewTrackVertex(b));
    // AddLink answers 0 on success; va is linked first and so becomes the stretch's start.
    if (!va || !vb || va->AddLink(int32_t(id)) != 0 || vb->AddLink(int32_t(id)) != 0) {
        cel.DeleteTrackStretch(id);
        cel.DeleteOrphanVertices();
        return kWorldNoId;
    }
    // A bridge is shown with the tracks it carries.
    if (auto* bridgeStretch = dynamic_cast<TrackBridge*>(stretch))
        TrackBridgeEdits::CreateTrackEntries(*bridgeStretch, 0, nullptr);
    return id;
}
