#include "specs/SplineSpec29.h"

#include "assetapi/KOBAssetData.h"
#include "results/VoskLogContext.h"
#include "splinemesh/SplineSpec29Mesh.h"
#include "specs/TrackSoundSpec.h"
#include "world/TrackMeshNode.h"

namespace {

Zel::PString Spline29Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

} // namespace

TrackPartKind TrackPartKindFromTrackType(const Zel::PString& trackType)
{
    static const Zel::PString names[] = {Zel::PString("sleepers"),    Zel::PString("rail-left"),
                                         Zel::PString("rail-right"),  Zel::PString("chairs-left"),
                                         Zel::PString("chairs-right"), Zel::PString("ballast")};
    for (int i = 0; i < 6; ++i)
        if (trackType.Length() && trackType == names[i])
            return TrackPartKind(i);
    return TrackPartKind::Other;
}

SplineSpec29::SplineSpec29(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : SplineBaseSpec(kuid, accessor, config), MeshTableSpecMixin(this),
      m_trackPart(CXAutoReference<SplineSpec29TrackPartMixin>::Adopt(new SplineSpec29TrackPartMixin(this))),
      m_endCapBefore(CXAutoReference<SplineSpec29TrackPartMixin>::Adopt(new SplineSpec29TrackPartMixin(this))),
      m_endCapAfter(CXAutoReference<SplineSpec29TrackPartMixin>::Adopt(new SplineSpec29TrackPartMixin(this)))
{
    splineMeshKind = true;
}

SplineSpec29::~SplineSpec29()
{
    UnregisterTrackSounds(this);
}

void SplineSpec29::Init()
{
    HolvarBaseSpec::Init();
    const TagContainer& config = GetConfig();
    ParseMeshTable(config.GetSoup(Spline29Tag("mesh-table")));
    const bool build350 = IsBuildAtLeast(3.5f);
    m_trackPart->Read(config.GetSoup(Spline29Tag("track")), *m_trackPart, build350);
    m_endCapBefore->Read(config.GetSoup(Spline29Tag("endcap-prev")), *m_trackPart, build350);
    m_endCapAfter->Read(config.GetSoup(Spline29Tag("endcap-next")), *m_trackPart, build350);
    if (build350) {
        const TagContainer list = config.GetSoup(Spline29Tag("attached-splines"));
        const uint64_t n = list.GetTagCount();
        for (uint64_t i = 0; i < n; ++i) {
            const TagContainer c = list.GetSoupAt(i);
            if (!c.IsAssigned())
                continue;
            auto entry = std::make_unique<AttachedSpline>();
            entry->lateralOffset = c.GetFloat(Spline29Tag("lateral-offset"), 0.0f);
            entry->useSameDirection = c.GetBool(Spline29Tag("use-same-direction"), true);
            entry->followsSplineGradient = c.GetBool(Spline29Tag("follows-spline-gradient"), true);
            entry->splineKUID = c.GetAsKUID(Spline29Tag("spline-kuid"), KUID::Null());
            (c.GetBool(Spline29Tag("visual-only"), false) ? m_visualOnly : attachedSplines).push_back(std::move(entry));
        }
    }
    RegisterTrackSounds(config.GetSoup(Spline29Tag("track-sound")), this);
    if (IsBuildAtLeast(3.7f)) {
        m_tunnelRoofHeight = config.GetFloat(Spline29Tag("tunnel-roof-height"), 0.0f);
        if (m_tunnelRoofHeight > 0.0f)
            structure = true;
    }
    trackCondition = config.GetFloat(Spline29Tag("track-condition"), trackCondition);
    m_trackType = config.GetString(Spline29Tag("track-type"));
    if (procedural)
        DropRenderableMeshes();
    m_pfxCollisions = config.GetBool(Spline29Tag("enable-pfx-collisions"), true);
    const TagContainer cached = KOBGetCachedAssetSoup(GetKUID(), ".splinespecmesh", false);
    if (!cached.IsAssigned())
        m_needsPrecache = true;
    else
        SetRadius(cached.GetFloat(Spline29Tag("radius"), 0.0f));
    LinkMeshes();
}

bool SplineSpec29::LinkSpecs()
{
    return SplineBaseSpec::LinkSpecs() && LinkList(m_visualOnly);
}

std::unique_ptr<TrackMeshNode> SplineSpec29::CreateStretchMeshes(TrackStretch& stretch, float t0, float t1)
{
    auto parent = std::make_unique<TrackMeshNode>();
    PlaceMeshes(*this, stretch, *parent, t0, t1, TrackPartKindFromTrackType(m_trackType), 0.0f);
    for (auto& attached : m_visualOnly) {
        SpecReference spec = attached->GetSpec();
        if (auto* other = spec.As<SplineSpec29>())
            PlaceMeshes(*other, stretch, *parent, t0, t1, TrackPartKindFromTrackType(other->GetTrackType()),
                        attached->lateralOffset);
    }
    return parent;
}

SplineSpec29ProceduralTrack::SplineSpec29ProceduralTrack(const KUID& kuid, HolvarAssetAccessor* accessor,
                                                         const TagContainer& config)
    : SplineSpec29(kuid, accessor, config)
{
    procedural = true;
}
