/*
 * Answers the preview stage's questions about a spec and builds or removes its preview track in
 * the given world. Classification and the consist and bridge facts come from the spec's class or
 * kind name, while the editing calls look up the world's own member and do nothing, or return -1,
 * when it is absent. The object keeps no record of what it built: the id returned by BuildTrack is
 * what the caller later hands to DeleteTrack.
 */
#include "preview/MapPreviewServices.h"

#include "graph/LayerTable.h"
#include "graph/TrackBridge.h"
#include "graph/TrackBridgeEdits.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/TrackWorldMembers.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "kinds/SpecKinds.h"
#include "persistence/W2AssetServices.h"
#include "specs/BridgeAssetSpec.h"
#include "specs/ConsistAssetSpec.h"
#include "vertices/GroundVertexAccessor.h"

#include <cstring>
#include <vector>

namespace MapPreviewKinds {

// Exact, case-sensitive match; a null kind name matches nothing.
bool KindIs(const MarrowinSpec& spec, const char* name)
{
    const char* kind = spec.GetKindName().Text();
    return kind && std::strcmp(kind, name) == 0;
}

} // namespace MapPreviewKinds

// The first match wins, so the order matters: a spec whose kind name is "traincar" is a Vehicle
// even if its class is also MapObjectSpec. An empty reference, or a spec no test accepts, gives
// None.
W2PreviewServices::Kind MapPreviewServices::GetKind(const SpecReference& spec)
{
    using MapPreviewKinds::KindIs;
    const MarrowinSpec* s = spec.Get();
    if (!s)
        return Kind::None;
    if (dynamic_cast<const ConsistSpec*>(s))
        return Kind::Consist;
    if (KindIs(*s, "traincar"))
        return Kind::Vehicle;
    if (dynamic_cast<const MOTracksideSpec*>(s))
        return Kind::Trackside;
    if (dynamic_cast<const MapObjectSpec*>(s))
        return Kind::MapObject;
    if (dynamic_cast<const BridgeAssetSpec*>(s) || KindIs(*s, "track") || KindIs(*s, "bridge"))
        return Kind::Spline;
    if (KindIs(*s, "groundtexture"))
        return Kind::GroundTexture;
    if (KindIs(*s, "mesh"))
        return Kind::Mesh;
    return Kind::None;
}

int32_t MapPreviewServices::GetConsistVehicleCount(const SpecReference& spec)
{
    const auto* consist = dynamic_cast<const ConsistAssetSpec*>(spec.Get());
    return consist ? int32_t(consist->GetVehicles().size()) : 0;
}

bool MapPreviewServices::IsBridge(const SpecReference& spec)
{
    // A dynamic_cast of a null pointer yields null, so an empty reference is simply not a bridge.
    return dynamic_cast<const BridgeAssetSpec*>(spec.Get()) != nullptr;
}

float MapPreviewServices::GetBridgeHeight(const SpecReference& spec)
{
    const auto* bridge = dynamic_cast<const BridgeAssetSpec*>(spec.Get());
    return bridge ? bridge->GetHeight() : 0.0f;
}

SpecReference MapPreviewServices::GetSplineSpec(const KUID& kuid)
{
    return W2AssetServices::Get().GetSpec(kuid, nullptr);
}

void MapPreviewServices::EnsureDefaultRouteLayer(W2WorldState& world)
{
    if (LayerTable* layers = TrackWorldMembers::GetLayerTable(world))
        layers->EnsureDefaultLayer(1);
}

// Returns the new stretch's id, or -1 with the partial work removed.
int32_t MapPreviewServices::BuildTrack(W2WorldState& world, const SpecReference& spec, const WorldCoordinate& a,
                                       const WorldCoordinate& b)
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    if (!cel)
        return -1;
    const uint32_t from = cel->NewTrackVertex(a);
    const uint32_t to = cel->NewTrackVertex(b);
    const uint32_t id = IsBridge(spec) ? cel->NewTrackBridge(0) : cel->NewTrackStretch(0);
    TrackVertex* va = cel->GetTrackVertex(from);
    TrackVertex* vb = cel->GetTrackVertex(to);
    TrackStretch* stretch = cel->GetTrackStretch(id);
    // AddLink reports success as 0. The second vertex is linked only if the first one was, and any
    // failure undoes the whole track.
    if (!va || !vb || !stretch || va->AddLink(int32_t(id)) != 0 || vb->AddLink(int32_t(id)) != 0) {
        if (stretch)
            cel->DeleteTrackStretch(id);
        // Runs after the stretch is deleted, as in DeleteTrack, to collect the end vertices it
        // leaves behind.
        cel->DeleteOrphanVertices();
        return -1;
    }
    // With an empty reference the result is a plain stretch on which no asset is set.
    if (spec)
        stretch->SetTrackAsset(spec->GetKUID());
    // A bridge is shown with the tracks it carries; they go with it on delete.
    if (auto* bridge = dynamic_cast<TrackBridge*>(stretch)) {
        // Done after SetTrackAsset, so the bridge already has its asset when its mode and track
        // entries are worked out.
        bridge->UpdateBridgeMode();
        TrackBridgeEdits::CreateTrackEntries(*bridge, 0, nullptr);
    }
    return int32_t(id);
}

void MapPreviewServices::DeleteTrack(W2WorldState& world, int32_t stretch)
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    // Accepts the -1 of a failed BuildTrack; cast to unsigned it would become id 4294967295.
    if (!cel || stretch < 0)
        return;
    cel->DeleteTrackStretch(uint32_t(stretch));
    cel->DeleteOrphanVertices();
}

void MapPreviewServices::SetAllGroundTexture(W2WorldState& world, const KUID& texture)
{
    if (Ground* ground = GroundWorldMember::FindGround(world))
        ground->PaintAllWithTexture(texture);
}
