/*
 * Turns a track asset's configuration into mesh resources, and a stretch of track into drawable
 * objects hung under a node. Init reads the tags and opens the meshes, and LinkSpecs then fills an
 * aliased spec from another one, so both must have run before anything is built.
 * BuildLegacyTrackObjects is the entry point for drawing: it hands a chunky spec the whole stretch
 * to sweep as one cross-section, and cuts the stretch for other specs into groups of at most four
 * segments. Each group goes through the bridge, bendy or segmented creator, steered by flag bits
 * that say what lies next to the group and whether it may follow the ground.
 */
#include "specs/TrackSpec.h"

#include "files/HolvarAssetAccessor.h"
#include "textures/HolvarTextureResource.h"
#include "graph/TrackBridge.h"
#include "graph/TrackStretch.h"
#include "graph/Trackpos.h"
#include "requests/StitchedMeshRequestVertexBuffer.h"
#include "specs/TrackSoundSpec.h"
#include "stitched/StitchedMeshSink.h"
#include "trackobjects/TrackMeshObject.h"
#include "world/TrackMeshWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

Zel::PString TrackSpecTag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// Lowers ASCII letters only and leaves other bytes as they are, so the result does not depend on
// the locale and multi-byte text survives.
std::string TrackSpecLower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Opens a mesh resource of the spec at a path of the asset (no suffix).
void TrackSpecOpen(MeshResource& resource, const TrackSpec& spec, const CXString& path)
{
    resource.SetUploadBuffers(false);
    resource.SetAssetKUID(spec.GetKUID());
    resource.Open(spec.GetAccessor(), HolvarBaseSpec::MakeFilePath(path.Text()), false);
}

ResourceHandle TrackSpecHandle(TrackSpec& spec, MeshResource& resource)
{
    return ResourceHandle(SpecReference(&spec), &resource, false);
}

Zel::Vector3 TrackSpecMinus(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return Zel::Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// The format must agree with the 48 bytes per vertex that BuildStretchObject packs by hand; change
// one and the other has to follow. The string is built once, on first use.
Zel::PString ChunkyFormat()
{
    static const Zel::PString format("S0_P3fC01CN3fTg3fT02f");
    return format;
}

} // namespace

// True for the derived track specs too, and false for null, since dynamic_cast passes a null
// pointer through.
bool IsTrackSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const TrackSpec*>(spec) != nullptr;
}

// The track sounds are registered under this object's address, which the destructor uses to
// withdraw them. The hidden tag is read here already, so it is known before Init runs.
TrackSpec::TrackSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : SplineBaseSpec(kuid, accessor, config)
{
    colour[0] = 0.0f;
    colour[1] = 0.4f;
    colour[2] = 0.0f;
    colour[3] = 1.0f;
    m_hidden = config.GetBool(TrackSpecTag("hidden"), false);
    RegisterTrackSounds(config.GetSoup(TrackSpecTag("track-sound")), this);
}

// Without this the sound table would keep records whose owner pointer dangles.
TrackSpec::~TrackSpec()
{
    UnregisterTrackSounds(this);
}

void TrackSpec::Init()
{
    HolvarBaseSpec::Init();
    const TagContainer& c = GetConfig();
    m_alias = c.GetAsKUID(TrackSpecTag("alias"), KUID::Null());
    // An empty configuration leaves the length, width and repeats at their member defaults and
    // opens no mesh. The alias is read before this exit, so it is set either way.
    if (c.GetTagCount() == 0) {
        m_hidden = m_bendy = m_uncachedAlphas = false;
        m_grounded = 0.0f;
        return;
    }
    m_uncachedAlphas = c.GetFloat(TrackSpecTag("uncached_alphas"), 0.0f) > 0.0f;
    m_bendy = c.GetBool(TrackSpecTag("bendy"), false);
    m_grounded = c.GetFloat(TrackSpecTag("grounded"), 0.0f);
    if (m_bendy)
        m_main.SetUploadBuffers(false);
    m_mainPath = CXString((std::string(GetFileNameBase().View()) + ".im").c_str());
    // A piece's tag names both its folder and its file, in lower case: "Buffer" gives
    // "buffer/buffer.im". A missing tag leaves the path empty, and an empty path keeps the piece
    // from being opened below.
    const auto piece = [&](const char* tag, CXString& name, CXString& path) {
        const Zel::PString value = c.GetString(TrackSpecTag(tag));
        if (!value.Length())
            return;
        const std::string lower = TrackSpecLower(value.TextOrEmpty());
        name = CXString(lower.c_str());
        path = CXString((lower + "/" + lower + ".im").c_str());
    };
    piece("initiator", m_initiatorName, m_initiatorPath);
    piece("divider", m_dividerName, m_dividerPath);
    piece("terminator", m_terminatorName, m_terminatorPath);
    // The mesh table has the last word, so it must come after the default paths. Its paths are
    // taken as written, without lowering or a suffix. An entry that lacks a "mesh" value empties
    // the path, which for the three end and divider pieces means they are not opened.
    if (c.HasTag(TrackSpecTag("mesh-table"))) {
        const TagContainer table = c.GetSoup(TrackSpecTag("mesh-table"));
        const auto replace = [&](const char* entry, CXString& path) {
            if (table.HasTag(TrackSpecTag(entry)))
                path = CXString(table.GetSoup(TrackSpecTag(entry)).GetString(TrackSpecTag("mesh")).TextOrEmpty());
        };
        replace("default", m_mainPath);
        replace("initiator", m_initiatorPath);
        replace("divider", m_dividerPath);
        replace("terminator", m_terminatorPath);
    }
    m_length = c.GetFloat(TrackSpecTag("length"), 0.0f);
    // A length of 0 would divide the stretch into endless segments.
    if (!(m_length > 0.0f))
        m_length = 10.0f;
    m_width = c.GetFloat(TrackSpecTag("width"), 0.0f);
    // The fraction is cut off first, so 0.5 becomes 0 and then 1, 2.9 becomes 2 and 7 becomes 4. A
    // negative whole number wraps to a huge unsigned value and ends at 4 as well. The upper limit
    // matters: BuildLegacyTrackObjects has room for five points, which is four segments and their
    // closing point.
    const uint64_t repeats = uint64_t(int64_t(c.GetFloat(TrackSpecTag("repeats"), 0.0f)));
    m_repeats = repeats == 0 ? 1 : (repeats > 4 ? 4 : repeats);
    // A spec with an alias opens no files of its own here; LinkSpecs gives it the other spec's
    // meshes.
    if (m_alias.IsNull()) {
        TrackSpecOpen(m_main, *this, m_mainPath);
        if (!m_initiatorPath.IsEmpty() && !m_initiator.FileExists())
            TrackSpecOpen(m_initiator, *this, m_initiatorPath);
        if (!m_dividerPath.IsEmpty())
            TrackSpecOpen(m_divider, *this, m_dividerPath);
        if (!m_terminatorPath.IsEmpty() && !m_terminator.FileExists())
            TrackSpecOpen(m_terminator, *this, m_terminatorPath);
    }
    m_dontFlipTerminator = c.HasTag(TrackSpecTag("dontflipterminator"));
    m_upright = c.GetFloat(TrackSpecTag("upright"), 0.0f);
}

// Copies only the four meshes from the alias. Length, width, repeats and the bendy setting stay
// those of this spec, so the same meshes can be laid out differently. Linking fails when the alias
// does not resolve to a track spec.
bool TrackSpec::LinkSpecs()
{
    if (!SplineBaseSpec::LinkSpecs())
        return false;
    if (m_alias.IsNull())
        return true;
    SpecReference alias = GetTrackSpecByKUID(m_alias);
    auto* other = alias.As<TrackSpec>();
    if (!other)
        return false;
    m_main.CopyFrom(other->m_main);
    m_initiator.CopyFrom(other->m_initiator);
    m_divider.CopyFrom(other->m_divider);
    m_terminator.CopyFrom(other->m_terminator);
    return true;
}

// One mesh that is not ready holds back the whole spec, so a caller does not start with the main
// mesh and find the end pieces absent.
bool TrackSpec::AreMeshesReady()
{
    for (MeshResource* r : {&m_main, &m_initiator, &m_divider, &m_terminator})
        if (!r->IsReady())
            return false;
    return true;
}

void TrackSpec::LoadMeshesNow()
{
    for (MeshResource* r : {&m_main, &m_initiator, &m_divider, &m_terminator})
        r->LoadResource();
}

void TrackSpec::SetResourceFactor(float factor)
{
    for (MeshResource* r : {&m_main, &m_initiator, &m_divider, &m_terminator})
        r->SetFactor(factor);
}

void TrackSpec::AddUse(int32_t n)
{
    for (MeshResource* r : {&m_main, &m_initiator, &m_divider, &m_terminator})
        r->AddUse(n);
}

// The object draws the main mesh in the given number of segments. CreateBridgeTrackObject passes 0
// for a bridge end and attaches another mesh to the first segment itself.
std::unique_ptr<ReducingTrackObject> TrackSpec::CreateTrackObject(const SplineMeshParams& params, uint64_t count)
{
    return std::make_unique<ReducingTrackObject>(params, TrackSpecHandle(*this, m_main), count);
}

// Puts the piece at p and turns it away from q, by mirroring q through p. With p = (0, 0, 5) and q
// = (10, 0, 6) the target is (-10, 0, 4). A positive upright value replaces the target's height
// with p's, here 5, so the piece stands level on a slope.
void TrackSpec::PlaceStartEndPiece(TrackPart& part, const Zel::Vector3& p, const Zel::Vector3& q)
{
    if (!part.HasMesh())
        return;
    Zel::Vector3 target{p.x - (q.x - p.x), p.y - (q.y - p.y), p.z - (q.z - p.z)};
    if (m_upright > 0.0f)
        target.z = p.z;
    part.SetOrigin(p);
    part.FaceTowards(target);
}

// Faces the segment away from b and tilts it about a point m_upright above a, not about a itself.
// The offset rotated into the world and the m_upright added back cancel for a level part, so its
// origin stays at a; on a slope the origin swings under the fixed point.
void TrackSpec::PlaceSegmentPart(TrackPart& part, const Zel::Vector3& a, const Zel::Vector3& b)
{
    if (!part.HasMesh())
        return;
    part.SetOrigin(a);
    part.FaceTowards(Zel::Vector3{a.x - (b.x - a.x), a.y - (b.y - a.y), a.z - (b.z - a.z)});
    // Turned as the part's own frame turns into the world (the request's
    // transform): Rotate turns the other way, so through the conjugate.
    const Zel::Quaternion& q = part.GetOrientation();
    Zel::Vector3 o;
    Zel::Quaternion{-q.x, -q.y, -q.z, q.w}.Rotate(o, Zel::Vector3{0.0f, 0.0f, -m_upright});
    part.SetOrigin(Zel::Vector3{a.x + o.x, a.y + o.y, a.z + o.z + m_upright});
}

void TrackSpec::AttachEndPieces(const SplineMeshParams& params, ReducingTrackObject& object)
{
    object.SetCount(params.count);
    const Zel::Vector3* p = params.endPoints;
    // Bit 1 means that track comes before this group, so it opens with the divider; only a free
    // start gets the initiator. Bit 2 means that track follows, and then no terminator is placed.
    MeshResource& start = (params.flags & 1) ? m_divider : m_initiator;
    if (start.FileExists()) {
        object.StartPiece().Attach(params, TrackSpecHandle(*this, start));
        PlaceStartEndPiece(object.StartPiece(), p[0], p[1]);
    }
    if (!(params.flags & 2) && m_terminator.FileExists()) {
        object.EndPiece().Attach(params, TrackSpecHandle(*this, m_terminator));
        // The count is kept within 1 to 4 because p[n - 1] and p[n] are both read from at most
        // five points.
        const uint64_t n = std::clamp<uint64_t>(params.count, 1, 4);
        // PlaceStartEndPiece mirrors the point it is given, so passing the point beyond the end
        // makes the piece face back along the track. With the last two points at x = 0 and x = 10,
        // this branch passes 20 and the piece faces 0; the other passes 0 and the piece faces 20.
        if (m_dontFlipTerminator)
            PlaceStartEndPiece(object.EndPiece(), p[n],
                               Zel::Vector3{2 * p[n].x - p[n - 1].x, 2 * p[n].y - p[n - 1].y, 2 * p[n].z - p[n - 1].z});
        else
            PlaceStartEndPiece(object.EndPiece(), p[n], p[n - 1]);
    }
}

std::unique_ptr<TrackMeshObject> TrackSpec::CreateSegmentedTrackObject(const SplineMeshParams& params, float scale,
                                                                       bool)
{
    std::unique_ptr<ReducingTrackObject> object = CreateTrackObject(params, params.count);
    AttachEndPieces(params, *object);
    for (int i = 0; i < 4; ++i)
        if (object->Segment(i).HasMesh())
            PlaceSegmentPart(object->Segment(i), params.endPoints[i], params.endPoints[i + 1]);
    // Scaling acts on the part's own y axis, the one that runs along the track, so that whole
    // segments fill the stretch without a gap; width and height are untouched.
    for (uint64_t i = 0; i < params.count && i < 4; ++i)
        object->Segment(int(i)).SetScale(Zel::Vector3{1.0f, scale, 1.0f});
    object->SetEndPoints(params.endPoints[0], params.endPoints[params.count], m_width, scale);
    object->Activate();
    return object;
}

// Draws the whole group as a single segment shaped by the group's points and tangents, where the
// segmented creator lays down one rigid part per length.
std::unique_ptr<TrackMeshObject> TrackSpec::CreateBendyTrackObject(const SplineMeshParams& params, float scale)
{
    std::unique_ptr<ReducingTrackObject> object = CreateTrackObject(params, 1);
    object->SetCount(1);
    object->Segment(0).SetOrigin(params.endPoints[0]);
    // Either bit is enough to stop ground following: 4 for a stretch carried by a bridge, 8 for
    // one that is off the ground.
    const bool groundFollow = !(params.flags & 4) && !(params.flags & 8);
    object->Segment(0).ConfigureLegacy(params, groundFollow, m_grounded, m_length);
    // Only a full group gets end points. With ten segments and repeats of 4 the groups are 4, 4
    // and 2, and the last one is left without them.
    if (params.count == m_repeats)
        object->SetEndPoints(params.endPoints[0], params.endPoints[params.count], m_width, scale);
    object->Activate();
    return object;
}

std::unique_ptr<TrackMeshObject> TrackSpec::CreateBridgeTrackObject(const SplineMeshParams& params, float scale,
                                                                    bool isStart, bool isEnd)
{
    if (GetBridgeHeight() == 0.0f)
        return nullptr;
    float partLength = m_length;
    std::unique_ptr<ReducingTrackObject> object;
    // The two ends of a bridge use the initiator and terminator meshes with their own length and
    // unscaled; only the spans between them are stretched. If one group is both start and end, the
    // start mesh is used.
    if (isStart || isEnd) {
        object = CreateTrackObject(params, 0);
        partLength = GetBridgeEndLength();
        object->Segment(0).Attach(params, TrackSpecHandle(*this, isStart ? m_initiator : m_terminator));
        scale = 1.0f;
    } else {
        object = CreateTrackObject(params, 1);
    }
    // A bridge piece without a mesh yields no object, and BuildLegacyTrackObjects skips a null
    // result.
    if (!object->Segment(0).HasMesh())
        return nullptr;
    object->SetCount(1);
    const Zel::Vector3* p = params.endPoints;
    object->Segment(0).SetOrigin(p[0]);
    // A plain deck stays rigid, so it is just turned and scaled between the two points. Other
    // decks are configured like bendy track, with ground following off because the deck has to
    // hold its height.
    if (!IsPlainDeck()) {
        object->Segment(0).ConfigureLegacy(params, false, m_grounded, partLength);
        object->SetEndPoints(p[0], p[1], m_width, scale);
    } else {
        object->Segment(0).FaceTowards(
            Zel::Vector3{p[0].x - (p[1].x - p[0].x), p[0].y - (p[1].y - p[0].y), p[0].z - (p[1].z - p[0].z)});
        object->Segment(0).SetScale(Zel::Vector3{1.0f, scale, 1.0f});
    }
    object->Activate();
    return object;
}

ChunkyTrackSpec::ChunkyTrackSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : TrackSpec(kuid, accessor, config)
{
}

// The base Init runs first, and the profile is cleared before reading so that a second Init does
// not add to the old values.
void ChunkyTrackSpec::Init()
{
    TrackSpec::Init();
    m_profile.clear();
    GetConfig().GetFloatArray(TrackSpecTag("chunky_info"), m_profile);
    // Fewer than seven values describe no profile: the track is drawn plain.
    m_profileValid = m_profile.size() >= 7;
    if (!m_profileValid)
        return;
    // Works out the normals BuildStretchObject uses: 0 to 4 for the ballast points, 5 to 8 for the
    // four points of a rail. A face normal is its edge turned by a right angle. With c0 = 0, c1 =
    // 2, c2 = 1 and c3 = 0.3 the first edge is (-1, 0.3) and its normal (0.3, 1), scaled to about
    // (0.287, 0.958).
    const float c0 = m_profile[0], c1 = m_profile[1], c2 = m_profile[2], c3 = m_profile[3];
    const auto norm = [](float s, float z, bool guarded) {
        const float len = std::sqrt(s * s + z * z);
        if (len == 0.0f)
            return ProfilePoint{guarded ? s : s / len, guarded ? z : z / len};
        return ProfilePoint{s / len, z / len};
    };
    const ProfilePoint e1 = norm(c3 - c0, c1 - c2, true);
    const ProfilePoint e2 = norm((c3 + 0.05f) - c3, c2 - 0.0f, true);
    const ProfilePoint e3 = norm(c3 - (c3 + 0.05f), 0.0f + c2, true);
    const ProfilePoint e4 = norm(c0 - c3, c1 - c2, true);
    m_normals[0] = e1;
    // The shoulder points belong to two faces, so they take the normalized sum of both normals and
    // the light runs smoothly across the edge.
    m_normals[1] = norm(e1.s + e2.s, e1.z + e2.z, false);
    m_normals[2] = ProfilePoint{0.0f, 1.0f};
    m_normals[3] = norm(e3.s + e4.s, e3.z + e4.z, false);
    m_normals[4] = e4;
    // The root is the length of (0.707107, 1.414214), which makes the two slanted rail normals
    // unit vectors of about (0.447, 0.894).
    const float root = std::sqrt(2.5000014f);
    m_normals[5] = ProfilePoint{1.0f, 0.0f};
    m_normals[6] = ProfilePoint{0.707107f / root, 1.414214f / root};
    m_normals[7] = ProfilePoint{-0.707107f / root, 1.414214f / root};
    m_normals[8] = ProfilePoint{-1.0f, 0.0f};
}

void ChunkyTrackSpec::EnsureMaterials()
{
    // The ballast material stands for both, as the two are made together below; this keeps later
    // stretches from loading the textures again.
    if (m_ballast)
        return;
    const TagContainer& c = GetConfig();
    const bool bump = c.GetBool(TrackSpecTag("bumpmap"), false);
    const std::string n = c.GetString(TrackSpecTag("chunky_mesh")).TextOrEmpty();
    const CXString texture = HolvarBaseSpec::MakeFilePath((n + "/" + n).c_str(), ".texture");
    const CXString bumpTexture = HolvarBaseSpec::MakeFilePath((n + "/" + n + "_bump").c_str(), ".texture");
    // The textures load through temporary resources; the materials keep them.
    const auto load = [this](const CXString& path) {
        HolvarTextureResource resource;
        resource.SetSource(GetAccessor(), path, false);
        return resource.GetTexture(0);
    };
    CXAutoReference<ClientTexture> diffuse = texture.IsEmpty() ? CXAutoReference<ClientTexture>() : load(texture);
    CXAutoReference<ClientTexture> bumpMap =
        bump && !bumpTexture.IsEmpty() ? load(bumpTexture) : CXAutoReference<ClientTexture>();
    // Ballast and rails share the same textures and differ only in their shine, which is why the
    // profile gives each its own band of the texture.
    const auto make = [&](float specular, float power) {
        CXAutoReference<MeshRenderMaterial> m = MeshRenderMaterial::Create();
        m->SetDescriptor(Zel::PString(bump ? "StdBumpBlend" : "StdOneTexBlend"), Zel::PString());
        m->SetDiffuseColour(1.0f, 1.0f, 1.0f, 1.0f);
        const float matSpecular[4] = {specular, specular, specular, 1.0f};
        m->SetParameter(Zel::PString("matSpecular"), MeshRenderMaterial::kFloat4, matSpecular, 4);
        m->SetParameter(Zel::PString("specPower"), MeshRenderMaterial::kFloat, &power, 1);
        if (diffuse)
            m->SetTexture(Zel::PString("texture0"), diffuse.Get());
        if (bumpMap)
            m->SetTexture(Zel::PString("texBump"), bumpMap.Get());
        return m;
    };
    m_ballast = make(0.0f, 50.0f);
    m_rail = make(0.3f, 40.0f);
}

std::unique_ptr<TrackMeshObject> ChunkyTrackSpec::BuildStretchObject(const SplineMeshParams& params,
                                                                     TrackStretch& stretch, bool withGround,
                                                                     bool structure, bool offGround)
{
    EnsureMaterials();
    const bool followGround = withGround && !offGround && params.world && params.world->ground;
    const float L = stretch.GetLength();
    // Written as a negation so that a length that is not a number is turned away too, before it is
    // used as a divisor.
    if (!(L > 0.01f) || !m_profileValid)
        return nullptr;
    auto object = std::make_unique<ChunkyTrackObject>(params);
    object->structure = structure ? 1 : 0;
    const CubicSegment curve = stretch.GetCurve();
    const auto ground = [&](Zel::Vector3 p) {
        if (followGround)
            params.world->GroundHeight(params.cellX, params.cellY, p.x, p.y, p.z);
        return p;
    };
    const auto tangent = [&curve](float t) {
        Zel::Vector3 h;
        curve.Tangent2D(t, h);
        return h;
    };
    // Rounds to a whole number of texture repeats, so the pattern ends cleanly at the stretch's
    // end. For L = 47 and a length of 10 there are 4 repeats, the rate is 4 / 47, and v runs from
    // 0 to 4.
    const int64_t repeats = std::max<int64_t>(1, int64_t(L / GetLength()));
    const float rate = float(repeats) / L;
    // Local tables: two worlds may build chunky track at the same time.
    std::vector<float> parameter(4096, 0.0f), distance(4096, 0.0f);
    Zel::Vector3 P0 = curve.Evaluate(0.0f);
    // The curve's own height is kept before the ground is applied. It becomes the height of the
    // mesh origin, and vertex heights are stored relative to it.
    const float z0 = P0.z;
    P0 = ground(P0);
    Zel::Vector3 last{P0.x, P0.y, z0};
    // One step covers about 1.5 units of track: for L = 30 it is 0.05 of the curve. The probe is a
    // fiftieth of that, just far enough to measure the local direction between two nearby points.
    const float step = 1.0f / (L / 1.5f);
    const float probe = 0.02f * step;
    float t = 0.1f * step;
    Zel::Vector3 dir;
    {
        const Zel::Vector3 e = ground(curve.Evaluate(t));
        const Zel::Vector3 d = TrackSpecMinus(e, P0);
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        dir = len > 0.0f ? Zel::Vector3{d.x / len, d.y / len, d.z / len} : d;
    }
    float sum = 0.0f;
    int k = 1;
    do {
        const Zel::Vector3 A = ground(curve.Evaluate(t));
        t += probe;
        const Zel::Vector3 B = ground(curve.Evaluate(t));
        Zel::Vector3 D = TrackSpecMinus(B, A);
        const float len = std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
        // Two probes at the same spot give no direction to normalize. Sampling stops there, and
        // the closing row below still completes the strip.
        if (!(len > 0.0f))
            break;
        D = Zel::Vector3{D.x / len, D.y / len, D.z / len};
        const Zel::Vector3 gap = TrackSpecMinus(A, last);
        const float q = gap.x * gap.x + gap.y * gap.y + gap.z * gap.z;
        // Rows are placed only where they are needed: after a turn of more than about 0.57 degrees
        // (cosine 0.99995) or 20 units since the last row, and not within 1 unit of it. Straight
        // track thus costs few vertices while curves and bumps stay smooth.
        if ((dir.x * D.x + dir.y * D.y + dir.z * D.z < 0.99995f || q > 400.0f) && q > 1.0f) {
            sum += std::sqrt(q);
            last = A;
            dir = D;
            parameter[size_t(k)] = t;
            distance[size_t(k)] = sum;
            ++k;
        }
        t += step;
    } while (t < 1.0f && k < 4094);
    // The last row sits exactly on the end of the curve. The loop stops at k = 4094, so this entry
    // fits the 4096-element tables and there are at most 4095 rows.
    parameter[size_t(k)] = 1.0f;
    distance[size_t(k)] = L;
    const int n = k + 1;
    object->ballastMaterial = m_ballast;
    object->railMaterial = m_rail;
    const float c1 = m_profile[1], c2 = m_profile[2], c3 = m_profile[3], c0 = m_profile[0];
    const float c4 = m_profile[4], c5 = m_profile[5], c6 = m_profile[6];
    // The points run from right to left across the track, and the normals and texture columns are
    // matched to them by index. The middle point is raised by 0.05 to give the ballast a slight
    // crown.
    const ProfilePoint ballast[5] = {{c1, c0}, {c2, c3}, {0.0f, c3 + 0.05f}, {-c2, c3}, {-c1, c0}};
    // Ballast takes the texture's u range from 0.01 to 0.74 and the rails the rest from 0.751. The
    // shoulders are placed by their share of the width: c1 = 2 and c2 = 1 give 0.1875 and 0.5625.
    const float ballastU[5] = {0.01f, 0.75f * c2 / (2.0f * c1), 0.35f, 0.75f - 0.75f * c2 / (2.0f * c1), 0.74f};
    const ProfilePoint rails[8] = {{c4, c3}, {c4, c5}, {c6, c5}, {c6, c3}, {-c6, c3}, {-c6, c5}, {-c4, c5}, {-c4, c3}};
    const float railU[4] = {0.751f, 0.83f, 0.90999997f, 0.99f};
    std::vector<uint8_t> ballastVertices, railVertices;
    ballastVertices.reserve(size_t(n) * 5 * 48);
    railVertices.reserve(size_t(n) * 8 * 48);
    // Appends one vertex: 12 bytes of position, 4 of colour, then 32 for normal, tangent and
    // texture coordinates. The sizes here, in the reserve calls and in ChunkyFormat belong
    // together.
    const auto put = [](std::vector<uint8_t>& out, const Zel::Vector3& p, const Zel::Vector3& normal,
                        const Zel::Vector3& tan, float u, float v) {
        const uint32_t colour = 0xFF000000u;
        const float head[3] = {p.x, p.y, p.z};
        const float tail[8] = {normal.x, normal.y, normal.z, tan.x, tan.y, tan.z, u, v};
        const size_t at = out.size();
        out.resize(at + 48);
        std::memcpy(out.data() + at, head, 12);
        std::memcpy(out.data() + at + 12, &colour, 4);
        std::memcpy(out.data() + at + 16, tail, 32);
    };
    for (int j = 0; j < n; ++j) {
        const float u = parameter[size_t(j)], d = distance[size_t(j)];
        const Zel::Vector3 M = ground(curve.Evaluate(u));
        const Zel::Vector3 T = tangent(u);
        // The direction of travel turned a quarter to the right in the ground plane: heading (0,
        // 1) gives (1, 0). The cross-section therefore stays vertical on slopes.
        const Zel::Vector3 S{T.y, -T.x, 0.0f};
        const Zel::Vector3 base{M.x - P0.x, M.y - P0.y, M.z - z0};
        const auto vertex = [&](std::vector<uint8_t>& out, const ProfilePoint& at, const ProfilePoint& nrm, float a) {
            const Zel::Vector3 position{base.x + at.s * S.x, base.y + at.s * S.y, base.z + at.z};
            const Zel::Vector3 N{nrm.s * S.x, nrm.s * S.y, nrm.z};
            const Zel::Vector3 tan{N.y * T.z - N.z * T.y, N.z * T.x - N.x * T.z, N.x * T.y - N.y * T.x};
            put(out, position, N, tan, a, d * rate);
        };
        for (int i = 0; i < 5; ++i)
            vertex(ballastVertices, ballast[i], m_normals[i], ballastU[i]);
        for (int i = 0; i < 8; ++i)
            vertex(railVertices, rails[i], m_normals[5 + (i % 4)], railU[i % 4]);
    }
    // Joins neighbouring rows with two triangles per listed edge, where edge e runs from column e
    // to e + 1. For five columns, row 0 and edge 0 give 1, 0, 6 and 6, 0, 5. At most 4095 rows of
    // 8 columns make 32760 vertices, which a 16-bit index can address.
    const auto strip = [n](int K, std::initializer_list<int> edges) {
        std::vector<uint16_t> out;
        for (int j = 0; j + 1 < n; ++j)
            for (int e : edges) {
                const auto V = [K](int row, int column) { return uint16_t(row * K + column); };
                out.insert(out.end(), {V(j, e + 1), V(j, e), V(j + 1, e + 1), V(j + 1, e + 1), V(j, e), V(j + 1, e)});
            }
        return out;
    };
    std::vector<uint16_t> ballastIndices = strip(5, {0, 1, 2, 3});
    // Edge 3 is left out because it would span the gap from one rail to the other.
    std::vector<uint16_t> railIndices = strip(8, {0, 1, 2, 4, 5, 6});
    const Zel::Vector3 origin{P0.x, P0.y, z0};
    StitchedMeshSink* sink = params.world ? params.world->stitched : nullptr;
    auto* ballastRequest =
        new StitchedMeshRequestVertexBuffer(m_ballast, ChunkyFormat(), params.cellX, params.cellY, origin,
                                            std::move(ballastVertices), uint64_t(n) * 5, std::move(ballastIndices));
    auto* railRequest =
        new StitchedMeshRequestVertexBuffer(m_rail, ChunkyFormat(), params.cellX, params.cellY, origin,
                                            std::move(railVertices), uint64_t(n) * 8, std::move(railIndices));
    ballastRequest->owner = railRequest->owner = &stretch;
    // The object keeps the handles of the requests it added. Without a sink nothing takes the
    // requests over, so they are deleted here.
    if (sink) {
        object->ballastHandle = sink->AddRequest(ballastRequest);
        object->railHandle = sink->AddRequest(railRequest);
    } else {
        delete ballastRequest;
        delete railRequest;
    }
    object->Activate();
    return object;
}

MeshReducingTrackSpec::MeshReducingTrackSpec(const KUID& kuid, HolvarAssetAccessor* accessor,
                                             const TagContainer& config, const Zel::PString& unitMesh)
    : TrackSpec(kuid, accessor, config), m_unitName(unitMesh)
{
    // Leading slashes are dropped before the name is doubled into a path, so "/box" opens
    // "box/box.im". The stored unit name keeps the slash, and unlike the other pieces the case is
    // left alone.
    std::string name = unitMesh.TextOrEmpty();
    while (!name.empty() && name[0] == '/')
        name.erase(0, 1);
    const std::string path = name + "/" + name + ".im";
    m_unit.SetUploadBuffers(false);
    m_unit.SetAssetKUID(kuid);
    m_unit.Open(accessor, HolvarBaseSpec::MakeFilePath(path.c_str()), false);
}

void MeshReducingTrackSpec::Init()
{
    m_unitDistance = GetConfig().GetFloat(TrackSpecTag("unit_mesh_distance"), 80.0f);
    TrackSpec::Init();
}

// The unit mesh lies outside the four meshes the base class loops over, so this and the next three
// overrides each have to handle it and then call the base.
bool MeshReducingTrackSpec::AreMeshesReady()
{
    return m_unit.IsReady() && TrackSpec::AreMeshesReady();
}

void MeshReducingTrackSpec::LoadMeshesNow()
{
    m_unit.LoadResource();
    TrackSpec::LoadMeshesNow();
}

void MeshReducingTrackSpec::SetResourceFactor(float factor)
{
    m_unit.SetFactor(factor);
    TrackSpec::SetResourceFactor(factor);
}

void MeshReducingTrackSpec::AddUse(int32_t n)
{
    m_unit.AddUse(n);
    TrackSpec::AddUse(n);
}

std::unique_ptr<TrackMeshObject> MeshReducingTrackSpec::CreateMeshReducingTrackObject(const SplineMeshParams& params,
                                                                                      uint64_t count)
{
    return std::make_unique<MeshReducingTrackObject>(params, TrackSpecHandle(*this, m_main),
                                                     TrackSpecHandle(*this, m_unit), count, m_unitDistance);
}

void BuildLegacyTrackObjects(TrackSpec& spec, TrackStretch& stretch, TrackMeshNode& root)
{
    SplineMeshParams params;
    params.InitFromStretch(stretch);
    params.spec = SpecReference(&spec);
    const bool bridgeCarried = stretch.GetParentBridge() != nullptr;
    const bool offGround = stretch.EnsureBridgeMode() == 2 ||
                           (stretch.GetStateFlags() & (TrackStretch::kFlagFixedHeight | TrackStretch::kFlagRaised));
    // A chunky spec ends here even when no object came back, so a stretch too short to sweep is
    // not drawn with the main mesh instead.
    if (auto* chunky = dynamic_cast<ChunkyTrackSpec*>(&spec); chunky && chunky->IsChunky()) {
        if (auto object = chunky->BuildStretchObject(params, stretch, true, bridgeCarried, offGround))
            root.AddChild(std::move(object));
        return;
    }
    const float L = stretch.GetLength();
    if (!(L > 0.01f))
        return;
    // The segment count is rounded down, to at least 1, and the segments are stretched to fit. L =
    // 47 with a length of 10 gives 4 segments of 11.75 at scale 1.175; L = 6 gives one at scale
    // 0.6.
    const int64_t N = std::max<int64_t>(1, int64_t(L / spec.GetLength()));
    const float segment = L / float(N);
    const float scale = segment / spec.GetLength();
    const int64_t repeats = int64_t(spec.GetRepeats());
    const WorldCoordinate reference(params.cellX, params.cellY, 0.0f, 0.0f, 0.0f, true);
    const bool bridge = dynamic_cast<TrackBridge*>(&stretch) != nullptr;
    float textureStart = 0.0f;
    for (int64_t first = 0; first < N; first += repeats) {
        const int64_t count = std::min(repeats, N - first);
        Zel::Vector3 points[5];
        Zel::Vector3 tangents[5];
        for (int64_t i = 0; i <= count; ++i) {
            // The minimum keeps rounding in the multiplication from asking for a position past the
            // end of the stretch. Each group's last point is the next group's first, so the groups
            // meet.
            Trackpos at(stretch.GetWorldCel(), stretch.GetId(), std::min(float(first + i) * segment, L), 1);
            const WorldCoordinate::Vector p = at.GetSplineCoordinate().Difference(reference);
            points[i] = Zel::Vector3{p.x, p.y, p.z};
            tangents[i] = at.GetDirection();
        }
        SplineMeshParams group = params;
        group.count = uint64_t(count);
        // The group only points at arrays of this loop pass, so its points and tangents are valid
        // just for the creator call below.
        group.endPoints = points;
        group.flags = 0;
        // A neighbour can be another group of this stretch or the adjoining stretch; in both cases
        // the end is not a free one.
        if (first > 0 || stretch.GetPreviousStretch())
            group.flags |= 1;
        if (first + count < N || stretch.GetNextStretch())
            group.flags |= 2;
        if (bridgeCarried)
            group.flags |= 4;
        std::unique_ptr<TrackMeshObject> object;
        if (bridge) {
            object = spec.CreateBridgeTrackObject(group, scale, first == 0, first + count >= N);
        } else if (spec.IsBendy()) {
            if (offGround)
                group.flags |= 8;
            group.tangents = tangents;
            group.start = textureStart;
            group.length = float(count) * segment;
            object = spec.CreateBendyTrackObject(group, scale);
        } else {
            const Zel::Vector3& a = tangents[0];
            const Zel::Vector3& b = tangents[count];
            object = spec.CreateSegmentedTrackObject(group, scale, a.x * b.x + a.y * b.y + a.z * b.z > 0.97f);
        }
        // Advanced even when no object was made, so the texture of later groups stays in step with
        // their distance along the stretch.
        textureStart += float(count) * segment;
        if (object)
            root.AddChild(std::move(object));
    }
}
