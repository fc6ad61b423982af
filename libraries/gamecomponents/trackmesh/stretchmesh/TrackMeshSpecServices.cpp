/*
 * Finds, by KUID, the maker that builds a stretch's or bridge's meshes and the marks of a track
 * asset, and keeps the set of meshes in the scene. StretchMaker and BridgeDeck work alike: look in
 * the map under m_lock, resolve the asset with the lock released, then lock again and store a
 * maker unless one is there by now. Whether a maker is ready is asked at each request and not
 * stored, so a null answer can become a maker later. Built meshes are trees of parts, which
 * ShowNodes walks to pass their nodes to the scene view.
 */
#include "stretchmesh/TrackMeshSpecServices.h"

#include "graph/TrackStretch.h"
#include "specs/SplineSpec29.h"
#include "specs/TrackSpec.h"

#include <cstdint>
#include <string>

void TrackMeshNodePart::OnPositionChanged()
{
    const WorldCoordinate::Vector& p = GetPosition();
    m_node->SetPosition(Zel::Vector3{p.x, p.y, p.z});
}

// One asset's spec, held while the services last; it builds a stretch's
// whole mesh itself.
class TrackMeshSpecServices::Maker final : public TrackStretchMeshMaker
{
public:
    explicit Maker(SpecReference spec) : m_spec(std::move(spec)) {}

    bool Ready() const
    {
        auto* spline = m_spec.As<SplineBaseSpec>();
        return spline && spline->AreMeshesReady();
    }
    float GetSegmentLength() const override
    {
        const auto* legacy = m_spec.As<TrackSpec>();
        return legacy ? legacy->GetLength() : 10.0f;
    }
    int32_t GetSegmentsPerPiece() const override
    {
        const auto* legacy = m_spec.As<TrackSpec>();
        return legacy ? int32_t(legacy->GetRepeats()) : 1;
    }
    // Makes no pieces, since BuildsWholeMesh answers true and the mesh comes from MakeWholeMesh.
    std::unique_ptr<TrackStretchMeshPart> MakePiece(const TrackStretchPieceInput&) override { return nullptr; }
    bool BuildsWholeMesh() const override { return true; }
    std::unique_ptr<TrackStretchMeshPart> MakeWholeMesh(TrackStretch& stretch) override
    {
        if (auto* spline = m_spec.As<SplineSpec29>())
            return std::make_unique<TrackMeshNodePart>(spline->CreateStretchMeshes(stretch, 0.0f, 1.0f));
        // A TrackSpec adds its objects under a root node made here, so that both kinds of spec
        // hand back a single part holding a single node.
        if (auto* legacy = m_spec.As<TrackSpec>()) {
            auto root = std::make_unique<TrackMeshNode>();
            BuildLegacyTrackObjects(*legacy, stretch, *root);
            return std::make_unique<TrackMeshNodePart>(std::move(root));
        }
        return nullptr;
    }

private:
    SpecReference m_spec;
};

TrackMeshSpecServices::TrackMeshSpecServices(TrackBridgeHoles* ground) : m_ground(ground) {}

TrackMeshSpecServices::~TrackMeshSpecServices() = default;

TrackStretchMeshMaker* TrackMeshSpecServices::StretchMaker(const KUID& track)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_makers.find(track);
        if (it != m_makers.end())
            return it->second->Ready() ? it->second.get() : nullptr;
    }
    // Resolved outside the lock: the spec manager may load the asset now.
    SpecReference spec = GetSplineSpecByKUID(track);
    // An asset that resolves to neither kind is not remembered, so the next request resolves it
    // afresh.
    if (!spec.As<SplineSpec29>() && !spec.As<TrackSpec>())
        return nullptr;
    std::lock_guard<std::mutex> hold(m_lock);
    // Another thread may have stored a maker while the lock was free. That one stays, because its
    // raw pointer may already be in use, and the spec resolved here is dropped.
    std::unique_ptr<Maker>& slot = m_makers[track];
    if (!slot)
        slot = std::make_unique<Maker>(std::move(spec));
    return slot->Ready() ? slot.get() : nullptr;
}

TrackBridgeDeckMaker* TrackMeshSpecServices::BridgeDeck(const KUID& track)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_bridgeMakers.find(track);
        if (it != m_bridgeMakers.end())
            return it->second.get();
    }
    // Read outside the lock: the decks may load the asset's spec now.
    const TrackBridgeDecks* decks = TrackBridgeDecks::Get();
    TrackBridgeDeck deck;
    // A miss is not stored either, so decks installed later are found by the next call.
    if (!decks || !decks->FindDeck(track, deck))
        return nullptr;
    std::unique_ptr<TrackBridgeDeckMaker> made = TrackBridgeDeckMaker::Make(track, deck);
    if (!made)
        return nullptr;
    std::lock_guard<std::mutex> hold(m_lock);
    std::unique_ptr<TrackBridgeDeckMaker>& slot = m_bridgeMakers[track];
    // As in StretchMaker, the first maker stored wins; one made here too late is destroyed on
    // return.
    if (!slot)
        slot = std::move(made);
    return slot.get();
}

TrackBridgeMeshMaker* TrackMeshSpecServices::BridgeMaker(const KUID& track)
{
    TrackBridgeDeckMaker* deck = BridgeDeck(track);
    return deck && deck->Ready() ? deck : nullptr;
}

// Needs m_view to be set: AttachToScene and DetachFromScene test it before calling.
void TrackMeshSpecServices::ShowNodes(TrackStretch& stretch, TrackStretchMeshPart& mesh, bool show)
{
    if (auto* node = dynamic_cast<TrackMeshNodePart*>(&mesh)) {
        if (show)
            m_view->ShowStretchMesh(stretch, node->GetNode());
        else
            m_view->RemoveStretchMesh(stretch, node->GetNode());
    }
    // The children are walked whether or not this part has a node, since a plain part can still
    // hold parts that do.
    for (const std::unique_ptr<TrackStretchMeshPart>& child : mesh.GetChildren())
        ShowNodes(stretch, *child, show);
}

void TrackMeshSpecServices::AttachToScene(TrackStretch& stretch, TrackStretchMeshPart& mesh)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The set is keyed by the address of the mesh's top part, so attaching it twice shows it
        // once. The lock is released before the view is called.
        if (!m_inScene.insert(&mesh).second)
            return;
    }
    if (m_view)
        ShowNodes(stretch, mesh, true);
}

void TrackMeshSpecServices::DetachFromScene(TrackStretch& stretch, TrackStretchMeshPart& mesh)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A mesh that was never attached, or is detached already, does not reach the view.
        if (m_inScene.erase(&mesh) == 0)
            return;
    }
    if (m_view)
        ShowNodes(stretch, mesh, false);
}

size_t TrackMeshSpecServices::CountInScene() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_inScene.size();
}

float TrackMeshSpecServices::TunnelRoofHeight(const KUID& track)
{
    const SpecReference spec = GetSplineSpecByKUID(track);
    const auto* spline = spec.As<SplineBaseSpec>();
    return spline ? spline->GetTunnelRoofHeight() : 0.0f;
}

WorldCoordinate::CellPair TrackMeshSpecServices::RenderOrigin() const
{
    const uint32_t packed = uint32_t(m_origin.load());
    // The casts to int16_t bring the sign back: a half of 0xffff reads as -1.
    return {int16_t(packed & 0xffff), int16_t(packed >> 16)};
}

void TrackMeshSpecServices::SetRenderOrigin(WorldCoordinate::CellPair origin)
{
    // Both cells share one atomic, so a reader cannot get the x of one origin with the y of
    // another. Going through uint16_t stops a negative x from filling the upper half with ones:
    // (-1, 2) is stored as 0x0002ffff.
    m_origin.store(int32_t(uint32_t(uint16_t(origin.x)) | uint32_t(uint16_t(origin.y)) << 16));
}

bool TrackMeshSpecServices::FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const
{
    const SpecReference spec = GetSplineSpecByKUID(kuid);
    const auto* spline = spec.As<SplineBaseSpec>();
    if (!spline)
        return FindBridgeSpec(kuid, marks);
    // raisedStructure, trackless and bridgeTracks are not set on this path, so the reset keeps a
    // reused marks object from carrying over old values.
    marks = TrackSpecMarks();
    marks.build = spline->GetBuild();
    marks.procedural = spline->procedural;
    marks.isTrack = spline->isTrack;
    marks.isRoad = spline->isRoad;
    marks.isTunnel = spline->isTunnel;
    marks.tunnelLike = spline->GetTunnelRoofHeight() > 0.0f;
    marks.bridge = spline->bridge;
    marks.plannerOnly = spline->plannerOnly;
    // Only the mesh-table specs read "track-condition"; fences and the like are no rail track.
    marks.hasTrackCondition = spline->splineMeshKind && spline->isTrack;
    marks.defaultTrackCondition = spline->trackCondition;
    const CXString description = spline->GetDescription();
    marks.description = description.Text() ? description.Text() : "";
    return true;
}

bool TrackMeshSpecServices::IsTrackCompatible(const KUID& a, const KUID& b) const
{
    const SpecReference first = GetSplineSpecByKUID(a);
    const SpecReference second = GetSplineSpecByKUID(b);
    const auto* x = first.As<SplineBaseSpec>();
    const auto* y = second.As<SplineBaseSpec>();
    // False when either asset has no spline spec. Only the first spec is asked about the second,
    // so the answer is the same both ways round only if IsCompatibleTrack is.
    return x && y && x->IsCompatibleTrack(*y);
}

bool TrackMeshSpecServices::FindBridgeSpec(const KUID& kuid, TrackSpecMarks& marks)
{
    const TrackBridgeDecks* decks = TrackBridgeDecks::Get();
    TrackBridgeDeck deck;
    if (!decks || !decks->FindDeck(kuid, deck))
        return false;
    marks = TrackSpecMarks();
    marks.bridge = true;
    // A height of exactly 0 sets neither this mark nor raisedStructure.
    marks.tunnelLike = deck.height > 0.0f;
    marks.raisedStructure = deck.height < 0.0f;
    marks.trackless = deck.plain;
    marks.bridgeTracks = deck.tracks;
    // Without a base spec the asset is still reported as a bridge, and isTrack, isRoad, build and
    // description keep their defaults from the reset.
    if (const auto* base = deck.spec.As<HolvarBaseSpec>()) {
        const TagContainer& config = base->GetConfig();
        marks.isTrack = config.GetInt(TagContainer::MakeTagName("istrack"), 0) != 0;
        marks.isRoad = config.GetInt(TagContainer::MakeTagName("isroad"), 0) != 0;
        marks.build = base->GetBuild();
        const CXString description = base->GetDescription();
        marks.description = description.Text() ? description.Text() : "";
    }
    return true;
}
