#include "specs/SplineSpec29.h"

#include "assetapi/KOBAssetData.h"
#include "resource/MeshResource.h"

#include <cmath>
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

bool SplineSpec29ProceduralTrack::LinkSpecs()
{
    if (!SplineSpec29::LinkSpecs())
        return false;
    if (GetTrackType() == Zel::PString("ballast"))
        MeasureParts();
    return true;
}

void SplineSpec29ProceduralTrack::MeasureParts()
{
    if (m_dims.state == 2)
        return;
    const TagContainer& config = GetConfig();
    const float checkGauge = config.GetFloat(Spline29Tag("check-gauge"), 1.395f);
    m_dims.gauge = config.GetFloat(Spline29Tag("track-gauge"), 1.436f);
    float pitch = 0.707f;
    float railLeft = 0.0f, railRight = 0.0f, offsetLeft = 0.0f, offsetRight = 0.0f;
    // A part's mesh by its entry name in a part spec's mesh table.
    const auto measure = [](SplineSpec29ProceduralTrack& part, const char* entry, PartMesh& out, float missingLength,
                            bool lengthAlongY) {
        const uint32_t index = part.FindMeshIndex(TagContainer::MakeTagName(entry));
        if (index == MeshTableSpecMixin::kNoMesh) {
            out.state = 3;
            out.length = missingLength;
            return false;
        }
        out.meshIndex = int32_t(index);
        if (const MeshTableEntry* e = part.GetEntry(index))
            out.frameCount = e->animationFrameCount;
        out.asset = part.GetMeshConfig(index).GetAsKUID(Spline29Tag("mesh-asset"), KUID::Null());
        out.handle = part.GetMeshResourceHandle(index);
        auto* resource = dynamic_cast<MeshResource*>(out.handle.GetResource());
        const MeshBox box = resource ? resource->GetBounds() : MeshBox();
        out.length = lengthAlongY ? box.maximum[1] - box.minimum[1] : box.maximum[0] - box.minimum[0];
        out.width = lengthAlongY ? box.maximum[0] - box.minimum[0] : box.maximum[1] - box.minimum[1];
        out.state = 2;
        return true;
    };
    for (auto& attached : GetVisualOnlySplines()) {
        SpecReference ref = attached->GetSpec();
        auto* part = ref.As<SplineSpec29ProceduralTrack>();
        if (!part)
            continue;
        const TagContainer& pc = part->GetConfig();
        const TrackPartKind kind = TrackPartKindFromTrackType(part->GetTrackType());
        if (kind == TrackPartKind::Sleepers && m_parts[kSleeper].state == 0) {
            pitch = pc.GetFloat(Spline29Tag("sleeper-pitch"), 0.707f);
            PartMesh& s = m_parts[kSleeper];
            if (!measure(*part, "sleeper_single", s, 2.554f, false))
                s.width = 0.306f;
        } else if ((kind == TrackPartKind::ChairsLeft && m_parts[kChairLeft].state == 0) || kind == TrackPartKind::ChairsRight) {
            const bool left = kind == TrackPartKind::ChairsLeft;
            measure(*part, "chair_single", m_parts[left ? kChairLeft : kChairRight], 0.229f, true);
            measure(*part, "blade_slidechair", m_parts[left ? kSlideChairLeft : kSlideChairRight], 0.229f, true);
        } else if (kind == TrackPartKind::RailLeft || kind == TrackPartKind::RailRight) {
            const bool left = kind == TrackPartKind::RailLeft;
            (left ? railLeft : railRight) = pc.GetFloat(Spline29Tag("rail-width"), 0.0f);
            (left ? offsetLeft : offsetRight) = std::fabs(attached->lateralOffset);
            PartMesh& wing = m_parts[left ? kWingRailLeft : kWingRailRight];
            if (measure(*part, "wingrail", wing, 0.0f, true))
                wing.length = pc.GetFloat(Spline29Tag("wingrail-body-length"), 0.0f);
            PartMesh& check = m_parts[left ? kCheckRailLeft : kCheckRailRight];
            if (measure(*part, "checkrail", check, 0.0f, true))
                check.length = pc.GetFloat(Spline29Tag("checkrail-body-length"), 0.0f);
            PartMesh& blade = m_parts[left ? kBladeLeft : kBladeRight];
            if (measure(*part, "blade", blade, 0.0f, true)) {
                blade.extra = pc.GetFloat(Spline29Tag("blade-smallest-width"), 0.0f);
                blade.taper = pc.GetFloat(Spline29Tag("blade-taper-length"), 0.0f);
            }
            if (left)
                measure(*part, "blade_stretcher", m_parts[kStretcher], 0.0f, true);
        }
    }
    float rail = railLeft == railRight ? railLeft : railLeft == 0.0f ? railRight : railRight == 0.0f ? railLeft
                                                                                                    : (railLeft + railRight) * 0.5f;
    // Without rail widths a rail is 66 mm wide (the lateral offsets measure
    // the gauge, not a rail).
    if (!(rail > 0.0f))
        rail = 0.066f;
    (void)offsetLeft;
    (void)offsetRight;
    m_dims.railWidth = rail;
    m_parts[kBladeLeft].width = m_parts[kBladeRight].width = rail;
    m_dims.flangeway = m_dims.gauge - checkGauge;
    m_dims.sleeperLength = m_parts[kSleeper].state == 2 ? m_parts[kSleeper].length : 2.554f;
    m_dims.sleeperWidth = m_parts[kSleeper].state == 2 ? m_parts[kSleeper].width : 0.306f;
    m_dims.Complete(pitch);
}
