/*
 * Loads a spline spec drawn from a table of meshes, measures those meshes for collision and
 * radius, and places them along a stretch. Init reads the configuration and then the cached
 * measurements; when these are missing or cannot be read it asks for a precache, in which
 * PrecacheMeshes builds them again and merges them into the cache. LinkSpecs resolves the
 * visual-only splines that CreateStretchMeshes later draws beside the main one. In the procedural
 * variant, a ballast spec also gathers the dimensions of sleepers, chairs and rails from those
 * attached parts once they are linked.
 */
#include "specs/SplineSpec29.h"

#include "HolvarMeshCollisionData.h"
#include "PrecacheManager.h"
#include "assetapi/KOBAssetData.h"
#include "containers/BCSRawData.h"
#include "mesh/ClientLOD.h"
#include "resource/MeshResource.h"
#include "state/W2WorldServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include "results/VoskLogContext.h"
#include "splinemesh/SplineSpec29Mesh.h"
#include "specs/TrackSoundSpec.h"
#include "world/TrackMeshNode.h"
#include "world/TrackMeshWorld.h"

namespace {

Zel::PString Spline29Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// An asset log line naming the spec's asset and KUID (and a mesh index).
void Spline29Log(int32_t level, const char* format, const SplineSpec29& spec, int32_t mesh = -1)
{
    char line[512];
    const CXString kuid = spec.GetKUID().ToStringWithPrefix("");
    // The mesh number is also passed to formats that do not print it; printf ignores surplus
    // arguments. Lines past 511 characters are cut off.
    std::snprintf(line, sizeof line, format, spec.GetDisplayName().Text(), kuid.Text(), mesh);
    VoskLogContext::LogToCurrent(level, line, spec.GetKUID());
}

// A level the collision builder can read: the definition's chunks as client
// chunks holding copies of their vertices and indices (never committed, so
// the definition the resource shares stays as it is).
CXAutoReference<ClientLOD> Spline29CollisionLevel(const HolvarIndexedMeshDefinition& lod)
{
    auto level = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
    for (uint32_t c = 0; c < lod.GetChunkCount(); ++c) {
        const MeshChunkData* data = lod.GetChunk(c);
        // A chunk lacking any of these is left out, so the level can have fewer chunks than the
        // definition.
        if (!data || !data->GetVertexDecl() || !data->GetVertexBytes() || !data->GetIndices())
            continue;
        const size_t vertexBytes = size_t(data->GetVertexCount()) * data->GetStride();
        // The copies are handed over to the chunk, so they must be separate allocations from the
        // bytes the definition still holds.
        std::unique_ptr<uint8_t[]> vertices(new uint8_t[vertexBytes]);
        std::memcpy(vertices.get(), data->GetVertexBytes(), vertexBytes);
        const size_t indexBytes = size_t(data->GetIndexCount()) * 2;
        std::unique_ptr<uint8_t[]> indices(new uint8_t[indexBytes]);
        std::memcpy(indices.get(), data->GetIndices(), indexBytes);
        auto chunk = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
        // The declarations are the process's shared ones; the chunk does not change them.
        chunk->SetVertexData(const_cast<E2::VertexDecl*>(data->GetVertexDecl()), data->GetVertexCount(),
                             std::move(vertices));
        chunk->SetIndexData(data->GetIndexCount(), std::move(indices));
        level->AddChunk(chunk.Get());
    }
    return level;
}

} // namespace

TrackPartKind TrackPartKindFromTrackType(const Zel::PString& trackType)
{
    // The order must match TrackPartKind, since the position found is cast straight to it:
    // "rail-left" at position 1 becomes TrackPartKind(1).
    static const Zel::PString names[] = {Zel::PString("sleepers"),     Zel::PString("rail-left"),
                                         Zel::PString("rail-right"),   Zel::PString("chairs-left"),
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
      m_endCapAfter(CXAutoReference<SplineSpec29TrackPartMixin>::Adopt(new SplineSpec29TrackPartMixin(this))),
      m_collision(CXAutoReference<HolvarMeshCollisionData>::Adopt(new HolvarMeshCollisionData))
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
    // Comes before the parts are read, because their detail trees name meshes by entries of this
    // table.
    ParseMeshTable(config.GetSoup(Spline29Tag("mesh-table")));
    const bool build350 = IsBuildAtLeast(3.5f);
    if (build350)
        m_seasonSelector.Load(config.GetSoup(Spline29Tag("season-selector")));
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
            // Visual-only entries go to their own list, which CreateStretchMeshes draws; the
            // others join attachedSplines, which the base class links.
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
    // The derived constructor sets procedural in its body, so Init has to run after construction
    // is complete for this test to see it.
    if (procedural)
        DropRenderableMeshes();
    m_pfxCollisions = config.GetBool(Spline29Tag("enable-pfx-collisions"), true);
    const TagContainer cached = KOBGetCachedAssetSoup(GetKUID(), ".splinespecmesh", false);
    if (!cached.IsAssigned() || cached.IsNull()) {
        m_precache.RequestPrecache();
    } else {
        SetRadius(cached.GetFloat(Spline29Tag("radius"), 0.0f));
        // A bad collision block still leaves the cached radius in place until the precache has
        // measured again.
        if (!m_collision->InitFromRawData(cached.GetDataBlock(Spline29Tag("collision-data")))) {
            Spline29Log(3, "SplineSpec29::Init> Failed to initialise collision data for %s - %s", *this);
            m_precache.RequestPrecache();
        }
    }
    if (!IsLinked())
        LinkMeshes();
}

void SplineSpec29::Precacher::Precache(W2WorldState*)
{
    if (PrecacheManager::IsPrecacheThread())
        m_spec.PrecacheMeshes();
}

void SplineSpec29::PrecacheNow()
{
    const std::string title = "SplineSpec29::PrecacheNow> asset " + std::string(GetDescription().View());
    VoskLogContext scope(CXString(title.c_str()), GetKUID());
    m_precache.PrecacheNow();
}

void SplineSpec29::PrecacheMeshes()
{
    // Keeps a reference to this spec for the whole run, so it cannot go away while its meshes
    // load.
    SpecReference hold(this);
    // The user sees the busy cursor while the meshes load and are measured.
    W2WorldShellServices::Get().SetCursor(6);
    if (!IsLinked())
        LinkMeshes();
    // Built aside and stored in m_collision near the end, so the old data stays in place until the
    // new is whole.
    auto collision = CXAutoReference<HolvarMeshCollisionData>::Adopt(new HolvarMeshCollisionData);
    bool failed = false;
    for (uint32_t i = 0; i < GetMeshCount(); ++i) {
        MeshTableEntry& entry = *GetEntry(i);
        if (!entry.resource.IsOpened())
            continue;
        const CXAutoReference<HolvarIndexedMeshDefinition> definition = entry.resource.GetLOD(0);
        // A mesh with collision disabled takes this path too, which sets failed and so keeps the
        // result out of the stored cache.
        if (!definition || entry.collisionMode == MeshTableEntry::kCollisionDisabled) {
            Spline29Log(1, "SplineSpec29::Precache> No mesh definition or mesh info for %s - %s, mesh %d", *this,
                        int32_t(i));
            failed = true;
            continue;
        }
        const int32_t kind = entry.collisionMode == MeshTableEntry::kCollisionConvexHull
                                 ? int32_t(HolvarMeshCollisionData::kConvexHull)
                                 : int32_t(HolvarMeshCollisionData::kTriangleMesh);
        CXAutoReference<HolvarIndexedMeshDefinition> shape = definition;
        // An entry may borrow another mesh's shape, yet the result is filed under its own index:
        // entry 2 with collisionMesh 5 adds mesh 5's geometry as 2. With -1 or its own number it
        // uses itself, and a named mesh that is absent or unopened adds nothing.
        if (entry.collisionMesh != -1 && uint32_t(entry.collisionMesh) != i) {
            MeshTableEntry* named = GetEntry(uint32_t(entry.collisionMesh));
            shape = named && named->resource.IsOpened() ? named->resource.GetLOD(0)
                                                        : CXAutoReference<HolvarIndexedMeshDefinition>();
        }
        if (shape) {
            const CXAutoReference<ClientLOD> level = Spline29CollisionLevel(*shape);
            collision->AddMesh(Zel::Vector3{}, Zel::Quaternion{}, level.Get(), Zel::Vector3{1.0f, 1.0f, 1.0f}, kind,
                               int32_t(i));
        }
    }
    const TagContainer& config = GetConfig();
    float radius = std::sqrt(std::max(0.0f, collision->GetBoundingRadiusSquared()));
    // A configured radius wins over the measured one, both for this spec and in the cache.
    if (config.HasTag(Spline29Tag("visibility-radius")))
        radius = config.GetFloat(Spline29Tag("visibility-radius"), radius);
    SetRadius(radius);

    // Starts from the existing cache, so tags other than the two written below are carried along.
    TagContainer cache = KOBGetCachedAssetSoup(GetKUID(), ".splinespecmesh", false);
    if (!cache.IsAssigned() || cache.IsNull())
        cache = TagContainer::MakeNew();
    cache.SetFloat(Spline29Tag("radius"), radius);
    BCSRawDataPtr raw = collision->GetRawData();
    if (!raw) {
        // Reports missing data here when there were meshes and none failed; a failed mesh has
        // already logged its own line.
        if (GetMeshCount() != 0 && !failed)
            Spline29Log(1, "SplineSpec29::Precache> Failed to get collision data for %s - %s", *this);
        Spline29Log(3, "SplineSpec29::Precache> Failed to get any collision data for %s - %s", *this);
        raw = BCSRawData::CreateCopy("", 0);
    }
    cache.SetRawData(Spline29Tag("collision-data"), raw);
    m_collision = collision;
    // A mesh that could not be measured leaves the cache in memory only: the
    // next load measures again.
    if (!failed)
        KOBMergeCachedAssetSoup(GetKUID(), ".splinespecmesh", cache);
    ResetMeshResources();
    LinkMeshes();
    W2WorldShellServices::Get().SetCursor(0);
}

// The snow line is compared with an absolute height: z 120 in a world with base altitude 800
// counts as 920, which is above a snow line of 900. Without a world the answer is variant 0.
uint8_t SplineSpec29::EvaluateSeason(const TrackMeshWorld* world, const Zel::Vector3& place) const
{
    if (!world)
        return 0;
    return m_seasonSelector.Evaluate(world->season, world->snowLine, place.z + world->baseAltitude);
}

void SplineSpec29::LoadMeshesNow()
{
    // Linking comes before loading, which goes through the entries' resources.
    LinkMeshes();
    for (uint32_t i = 0; i < GetMeshCount(); ++i)
        if (MeshTableEntry* entry = GetEntry(i))
            entry->resource.LoadResource();
}

bool SplineSpec29::LinkSpecs()
{
    // The visual-only list is linked here because the base class does not know it; a single
    // missing spline makes the whole call fail.
    return SplineBaseSpec::LinkSpecs() && LinkList(m_visualOnly);
}

std::unique_ptr<TrackMeshNode> SplineSpec29::CreateStretchMeshes(TrackStretch& stretch, float t0, float t1)
{
    auto parent = std::make_unique<TrackMeshNode>();
    // The spec's own meshes are placed at lateral offset 0; attached ones are shifted by the
    // offset of their entry.
    PlaceMeshes(*this, stretch, *parent, t0, t1, TrackPartKindFromTrackType(m_trackType), 0.0f);
    for (auto& attached : m_visualOnly) {
        // The reference keeps the attached spec alive while its meshes are placed. One that has
        // gone, or is of another type, adds nothing.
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
    // Measuring needs the attached specs, and GetSpec returns nothing for an entry until LinkList
    // has recorded its KUID, hence the order.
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
            // A missing entry gets state 3 and the caller's fallback length. The width is not
            // touched, so a caller that needs one must set it, as the sleeper branch does.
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
        // The flag picks the axis that counts as length: a box 2.5 along x and 0.3 along y gives
        // length 2.5 and width 0.3 when it is false, and the reverse when it is true.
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
        // The first sleeper part sets the pitch and the size; after it the state is no longer 0
        // and further ones are passed over.
        if (kind == TrackPartKind::Sleepers && m_parts[kSleeper].state == 0) {
            pitch = pc.GetFloat(Spline29Tag("sleeper-pitch"), 0.707f);
            PartMesh& s = m_parts[kSleeper];
            if (!measure(*part, "sleeper_single", s, 2.554f, false))
                s.width = 0.306f;
        } else if ((kind == TrackPartKind::ChairsLeft && m_parts[kChairLeft].state == 0) ||
                   kind == TrackPartKind::ChairsRight) {
            const bool left = kind == TrackPartKind::ChairsLeft;
            measure(*part, "chair_single", m_parts[left ? kChairLeft : kChairRight], 0.229f, true);
            measure(*part, "blade_slidechair", m_parts[left ? kSlideChairLeft : kSlideChairRight], 0.229f, true);
        } else if (kind == TrackPartKind::RailLeft || kind == TrackPartKind::RailRight) {
            const bool left = kind == TrackPartKind::RailLeft;
            (left ? railLeft : railRight) = pc.GetFloat(Spline29Tag("rail-width"), 0.0f);
            (left ? offsetLeft : offsetRight) = std::fabs(attached->lateralOffset);
            // For wing and check rails the mesh's full length gives way to the body length from
            // the configuration, which is 0 without the tag.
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
            // There is one stretcher slot for both sides, and the left rail part alone fills it.
            if (left)
                measure(*part, "blade_stretcher", m_parts[kStretcher], 0.0f, true);
        }
    }
    // Two different widths are averaged, 0.070 and 0.076 giving 0.073, but a side that has none,
    // and so reads 0, yields to the other.
    float rail = railLeft == railRight ? railLeft
                 : railLeft == 0.0f    ? railRight
                 : railRight == 0.0f   ? railLeft
                                       : (railLeft + railRight) * 0.5f;
    // Without rail widths a rail is 66 mm wide (the lateral offsets measure
    // the gauge, not a rail).
    if (!(rail > 0.0f))
        rail = 0.066f;
    (void)offsetLeft;
    (void)offsetRight;
    m_dims.railWidth = rail;
    // Replaces the blade width measured from the mesh, so blades match the rail.
    m_parts[kBladeLeft].width = m_parts[kBladeRight].width = rail;
    // With the default gauges this is 1.436 - 1.395 = 0.041.
    m_dims.flangeway = m_dims.gauge - checkGauge;
    // The fixed sizes also cover a ballast spec without a sleeper part, where the state stays 0
    // because measure has not run.
    m_dims.sleeperLength = m_parts[kSleeper].state == 2 ? m_parts[kSleeper].length : 2.554f;
    m_dims.sleeperWidth = m_parts[kSleeper].state == 2 ? m_parts[kSleeper].width : 0.306f;
    m_dims.Complete(pitch);
}
