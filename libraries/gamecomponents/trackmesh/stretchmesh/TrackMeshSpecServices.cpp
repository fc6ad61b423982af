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
    std::unique_ptr<TrackStretchMeshPart> MakePiece(const TrackStretchPieceInput&) override { return nullptr; }
    bool BuildsWholeMesh() const override { return true; }
    std::unique_ptr<TrackStretchMeshPart> MakeWholeMesh(TrackStretch& stretch) override
    {
        if (auto* spline = m_spec.As<SplineSpec29>())
            return std::make_unique<TrackMeshNodePart>(spline->CreateStretchMeshes(stretch, 0.0f, 1.0f));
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
    if (!spec.As<SplineSpec29>() && !spec.As<TrackSpec>())
        return nullptr;
    std::lock_guard<std::mutex> hold(m_lock);
    std::unique_ptr<Maker>& slot = m_makers[track];
    if (!slot)
        slot = std::make_unique<Maker>(std::move(spec));
    return slot->Ready() ? slot.get() : nullptr;
}

void TrackMeshSpecServices::AttachToScene(TrackStretch& stretch, TrackStretchMeshPart& mesh)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_inScene.insert(&mesh).second)
            return;
    }
    if (auto* node = dynamic_cast<TrackMeshNodePart*>(&mesh); node && m_view)
        m_view->ShowStretchMesh(stretch, node->GetNode());
}

void TrackMeshSpecServices::DetachFromScene(TrackStretch& stretch, TrackStretchMeshPart& mesh)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_inScene.erase(&mesh) == 0)
            return;
    }
    if (auto* node = dynamic_cast<TrackMeshNodePart*>(&mesh); node && m_view)
        m_view->RemoveStretchMesh(stretch, node->GetNode());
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
    return {int16_t(packed & 0xffff), int16_t(packed >> 16)};
}

void TrackMeshSpecServices::SetRenderOrigin(WorldCoordinate::CellPair origin)
{
    m_origin.store(int32_t(uint32_t(uint16_t(origin.x)) | uint32_t(uint16_t(origin.y)) << 16));
}

bool TrackMeshSpecServices::FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const
{
    const SpecReference spec = GetSplineSpecByKUID(kuid);
    const auto* spline = spec.As<SplineBaseSpec>();
    if (!spline)
        return false;
    marks = TrackSpecMarks();
    marks.build = spline->GetBuild();
    marks.procedural = spline->procedural;
    marks.isTrack = spline->isTrack;
    marks.isRoad = spline->isRoad;
    marks.isTunnel = spline->isTunnel;
    marks.tunnelLike = spline->GetTunnelRoofHeight() > 0.0f;
    marks.bridge = spline->bridge;
    marks.plannerOnly = spline->plannerOnly;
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
    return x && y && x->IsCompatibleTrack(*y);
}
