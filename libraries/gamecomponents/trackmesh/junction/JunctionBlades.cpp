/*
 * Fits the meshes of a switch's two blades and its stretcher bar to the track, then animates them
 * as the switch changes direction. JunctionBladeSet::Build copies each source mesh, reshapes the
 * copy, and derives the limits and speeds of movement. Blades are bent vertex by vertex along
 * their spline, while the bar is only widened, shifted and turned. Initialise then sets the
 * starting pose and creates an updater, which reads the switch's direction on each time step and
 * passes it to Update. All movement goes through SetPosition, which tells the current view when a
 * frame changes. Build has to come first, because Initialise, Update and ShowIn work from the
 * parts and limits it stores.
 */
#include "junction/JunctionBlades.h"

#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "interface/VertexDecl.h"
#include "parts/TrackPart.h"
#include "resource/MeshResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace junctionblades {

constexpr float kFullSwing = 0.08726647f; // the blades' animation swings 5 degrees

// The horizontal perpendicular on the right of a direction: (0, 1, 0) gives (1, 0, 0). It isn't
// normalised, so on a gradient it is as short as the tangent's horizontal part.
Zel::Vector3 SideOf(const Zel::Vector3& t)
{
    return Zel::Vector3{t.y, -t.x, 0.0f};
}

Zel::Vector3 Along(const Zel::Vector3& p, const Zel::Vector3& v, float k)
{
    return Zel::Vector3{p.x + v.x * k, p.y + v.y * k, p.z + v.z * k};
}

float Profile(const JunctionBankProfile& p, float t)
{
    return ClampedProfileValue(p.degree, p.limit, p.curvature, t);
}

// Calls f(position) for the position of every vertex of every chunk that
// has vertices and a format.
template <typename F>
void EachPosition(HolvarIndexedMeshDefinition& mesh, const F& f)
{
    // Positions are read and written as three floats through memcpy, because an element inside
    // packed vertex bytes need not be aligned for direct float access. Other elements, normals
    // included, stay as they were.
    for (uint32_t i = 0; i < mesh.GetChunkCount(); ++i) {
        MeshChunkData* c = mesh.GetChunk(i);
        if (!c || !c->GetVertexDecl() || !c->GetVertexBytes())
            continue;
        const int32_t offset = c->GetVertexDecl()->FindElementOffset(VIT_Position);
        if (offset < 0)
            continue;
        const uint32_t stride = c->GetStride();
        for (uint32_t v = 0; v < c->GetVertexCount(); ++v) {
            uint8_t* at = c->GetVertexBytes() + size_t(v) * stride + size_t(offset);
            float p[3];
            std::memcpy(p, at, sizeof p);
            Zel::Vector3 q{p[0], p[1], p[2]};
            f(q);
            const float out[3] = {q.x, q.y, q.z};
            std::memcpy(at, out, sizeof out);
        }
    }
}

// The signed angle about z from u to v.
float SignedAngle(const Zel::Vector3& u, const Zel::Vector3& v)
{
    // The cross product's length and the dot product give an angle from 0 to pi without
    // normalising either vector; the cross product's z then supplies the sign. From (0, 1, 0) to
    // (1, 0, 0) the cross product is (0, 0, -1), so the result is -pi/2.
    const Zel::Vector3 c{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float size = std::atan2(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), u.x * v.x + u.y * v.y + u.z * v.z);
    return c.z < 0.0f ? -size : size;
}

} // namespace junctionblades

// Rewrites the mesh in place, so it must be given a fresh copy: a second run would bend vertices
// that are already bent. The source mesh is taken to run along y, from the tip at -bladeLength to
// the heel at 0. On failure nothing has been written.
bool BuildBladeGeometry(const TrackDimensions& dims, int16_t cellX, int16_t cellY, const JunctionBladeConfig& config,
                        const JunctionBladeRecord& record, const JunctionBankProfile* profile,
                        HolvarIndexedMeshDefinition& mesh, Zel::Vector3& position, Zel::Quaternion& orientation,
                        JunctionPartBounds* bounds)
{
    using namespace junctionblades;
    const CachedSpline* spline = record.spline.Get();
    if (!spline || !(config.bladeLength > 0.0f))
        return false;
    const float bl = config.bladeLength;
    const float c = config.taperLength / bl;
    const float sign = record.side == 1 ? 1.0f : -1.0f;
    // Offset from the track's centre line to the middle of the rail: half the gauge plus half the
    // rail's width, positive to the right for side 1 and negative for the other side.
    const float e = (config.railWidth * 0.5f + dims.halfGauge) * sign;
    // The heel of the blade on the rail line. It becomes the part's origin, and the vertices are
    // stored relative to it.
    const Zel::Vector3 b = Along(spline->GetPositionAtDistance(record.end), SideOf(spline->GetTangentAtDistance(record.end)), e);
    // The vertices already follow the spline's direction, so the part needs no turn of its own.
    orientation = Zel::Quaternion{};
    // Points from this blade's rail towards the centre of the track, taken once at the spline's
    // beginning and used for the whole taper.
    const Zel::Vector3 n0 = Along(Zel::Vector3{}, SideOf(spline->GetTangentAtDistance(0.0f)), -sign);
    const CachedSpline* other = record.otherSpline.Get();
    // The other spline may be stored relative to a different cell; this shift brings its points
    // into the record's cell before they are compared.
    const float otherShift[2] = {CellDifferenceMetres(record.otherCellX, record.cellX),
                                 CellDifferenceMetres(record.otherCellY, record.cellY)};
    const float fw = record.fullWidthDistance;
    EachPosition(mesh, [&](Zel::Vector3& v) {
        // Fraction along the blade, 0 at the tip and 1 at the heel: with a length of 10, a vertex
        // at y = -7.5 gives 0.25.
        const float A = (bl + v.y) / bl;
        float x = v.x, z = v.z;
        if (profile) {
            // Banking turns the cross-section about the track's centre line, not about the rail.
            // So e is added to x before the rotation and taken off afterwards. A positive angle
            // lowers the right-hand side.
            const float phi = Profile(*profile, A);
            const float cs = std::cos(phi), sn = std::sin(phi);
            const float nx = (e + x) * cs + z * sn - e;
            const float nz = z * cs - (e + x) * sn;
            x = nx;
            z = nz;
        }
        float C;
        // The taper and the rest of the blade are stretched separately, so the mesh reaches full
        // width exactly at fw. With c = 0.4, start 0, fw 6 and end 12, a fraction of 0.2 lands at
        // 3 and 0.7 lands at 9. The tests on c also keep both divisions from dividing by zero.
        if (A > c)
            C = c < 1.0f ? fw + (A - c) / (1.0f - c) * (record.end - fw) : record.end;
        else
            C = c > 0.0f ? record.start + A / c * (fw - record.start) : record.start; // no taper: the tip at the start
        Zel::Vector3 p = Along(spline->GetPositionAtDistance(C), SideOf(spline->GetTangentAtDistance(C)), e + x);
        // Along the taper of an unbanked blade, vertices must not reach outwards past the inner
        // edge of the other spline's rail. k is how far that edge lies towards the centre from the
        // vertex: with the edge at 0.7 and a vertex at 0.75 on side 1, k is 0.05 and the vertex
        // moves in by that much. A vertex already inside has a negative k and stays.
        if (A <= c && !profile && other) {
            Zel::Vector3 G = other->GetPositionAtDistance(C);
            G.x += otherShift[0];
            G.y += otherShift[1];
            G = Along(G, SideOf(other->GetTangentAtDistance(C)), dims.halfGauge * sign);
            const float k = (G.x - p.x) * n0.x + (G.y - p.y) * n0.y + (G.z - p.z) * n0.z;
            if (k > 0.0f)
                p = Along(p, n0, k);
        }
        v = Zel::Vector3{p.x - b.x, p.y - b.y, p.z + z - b.z};
    });
    if (bounds) {
        // The box comes from the track's width, plus a margin of 0.2 on each side, at the blade's
        // two ends; the mesh vertices aren't consulted.
        float lo[3] = {3.4e38f, 3.4e38f, 3.4e38f}, hi[3] = {-3.4e38f, -3.4e38f, -3.4e38f};
        for (float d : {record.start, record.end})
            for (float k : {-1.0f, 1.0f}) {
                const Zel::Vector3 q =
                    Along(spline->GetPositionAtDistance(d), SideOf(spline->GetTangentAtDistance(d)), k * (dims.halfGauge + 0.2f));
                lo[0] = std::fmin(lo[0], q.x);
                lo[1] = std::fmin(lo[1], q.y);
                hi[0] = std::fmax(hi[0], q.x);
                hi[1] = std::fmax(hi[1], q.y);
                lo[2] = std::fmin(lo[2], q.z);
            }
        bounds->minimum = Zel::Vector3{lo[0] - b.x, lo[1] - b.y, lo[2] - b.z};
        bounds->maximum = Zel::Vector3{hi[0] - b.x, hi[1] - b.y, lo[2] + 0.3f - b.z};
    }
    // Moves the origin from the record's cell to the caller's. Cells differ only in x and y, so
    // the height carries over.
    position = Zel::Vector3{b.x + CellDifferenceMetres(record.cellX, cellX), b.y + CellDifferenceMetres(record.cellY, cellY), b.z};
    return true;
}

bool BuildStretcherGeometry(const TrackDimensions& dims, int16_t cellX, int16_t cellY, const JunctionStretcherConfig& config,
                            const JunctionStretcherRecord& record, const JunctionBladeConfig& firstBlade,
                            const JunctionBladeRecord& blade0, const JunctionBladeRecord& blade1,
                            const JunctionBankProfile* profile, HolvarIndexedMeshDefinition& mesh, Zel::Vector3& position,
                            Zel::Quaternion& orientation)
{
    using namespace junctionblades;
    const CachedSpline* spline = record.spline.Get();
    if (!spline || !(config.width > 0.0f))
        return false;
    // Sideways travel at the bar for half the blades' average swing: the sine of that angle times
    // the distance from the bar to the average blade end. With both maximum positions at 1 and the
    // ends 8 beyond the bar, this is about 0.0436 x 8 = 0.35.
    const float o = std::sin((blade0.maxPosition + blade1.maxPosition) * 0.5f * kFullSwing * 0.5f) *
                    ((blade0.end + blade1.end) * 0.5f - record.position);
    // Widens or narrows the bar to fit between the blades. With a half gauge of 0.75, a smallest
    // width of 0.05 and o = 0.05, the span is 1.3, so a mesh of width 1 is scaled by 1.3.
    const float scale = (dims.halfGauge - firstBlade.smallestWidth - o) * 2.0f / config.width;
    const float at = record.position + config.length;
    const Zel::Vector3 P = spline->GetPositionAtDistance(at);
    const Zel::Vector3 T = spline->GetTangentAtDistance(at);
    const Zel::Vector3 p = Along(P, SideOf(T), -o);
    position = Zel::Vector3{p.x + CellDifferenceMetres(record.cellX, cellX), p.y + CellDifferenceMetres(record.cellY, cellY), p.z};
    // The bar stays rigid, so it takes a single tilt from the middle of the profile instead of one
    // per vertex.
    const float beta = profile ? Profile(*profile, 0.5f) : 0.0f;
    // The heading follows blade 0 at its tip; without a spline it falls back to +y, which gives no
    // turn.
    const Zel::Vector3 t0 = blade0.spline ? blade0.spline->GetTangentAtDistance(blade0.start) : Zel::Vector3{0, 1, 0};
    orientation.FromEuler(0.0f, beta, SignedAngle(Zel::Vector3{0.0f, 1.0f, 0.0f}, t0));
    EachPosition(mesh, [scale](Zel::Vector3& v) { v.x *= scale; });
    return true;
}

// Vertices and indices are duplicated so that reshaping a part can't alter the shared resource,
// while materials are reused. One incomplete chunk or missing material makes the whole copy fail
// with an empty reference.
CXAutoReference<HolvarIndexedMeshDefinition> CopyJunctionPartMesh(const HolvarIndexedMeshDefinition& source)
{
    CXAutoReference<HolvarIndexedMeshDefinition> copy = HolvarIndexedMeshDefinition::Create(CXString("junction part"));
    for (uint32_t i = 0; i < source.GetChunkCount(); ++i) {
        const MeshChunkData* c = source.GetChunk(i);
        MeshRenderMaterial* material = source.GetMaterial(i);
        if (!c || !c->GetVertexDecl() || !c->GetVertexBytes() || !c->GetIndices() || !material)
            return {};
        CXAutoReference<MeshChunkData> chunk = MeshChunkData::Create();
        const size_t bytes = size_t(c->GetVertexCount()) * c->GetStride();
        auto vertices = std::make_unique<uint8_t[]>(bytes);
        std::memcpy(vertices.get(), c->GetVertexBytes(), bytes);
        chunk->SetVertexData(c->GetVertexDecl(), c->GetVertexCount(), std::move(vertices));
        auto indices = std::make_unique<uint16_t[]>(c->GetIndexCount());
        std::memcpy(indices.get(), c->GetIndices(), sizeof(uint16_t) * c->GetIndexCount());
        chunk->SetIndexData(c->GetIndexCount(), std::move(indices));
        chunk->SetIntParam(c->GetIntParam());
        chunk->SetFlags(c->GetFlags());
        chunk->SetFloatParam(c->GetFloatParam());
        copy->AddChunk(chunk.Get());
        copy->AddMaterial(material);
    }
    return copy;
}

// Follows the switch's direction each frame; the vertex is found again by
// id, so one deleted meanwhile stops it rather than being touched.
class JunctionBladeSet::Updater : public TrackMeshTimeUpdater
{
public:
    // Registers for time steps here and unregisters in the destructor, so the world must outlive
    // it. The set owns its updater, which keeps the plain pointer back to the set valid.
    Updater(TrackMeshWorld* world, JunctionBladeSet* set, const WorldCel* cel, uint32_t vertexId)
        : m_world(world), m_set(set), m_cel(cel), m_vertexId(vertexId)
    {
        if (m_world)
            m_world->AddTimeUpdater(this);
    }
    ~Updater() override
    {
        if (m_world)
            m_world->RemoveTimeUpdater(this);
    }
    bool UpdateTime(float step) override
    {
        if (!m_set || !m_cel)
            return false;
        TrackVertex* vertex = m_cel->GetTrackVertex(m_vertexId);
        if (!vertex)
            return false;
        const int d = vertex->GetDirection();
        // Any direction other than 1 or 2 is treated as 0.
        m_set->Update(d == 1 || d == 2 ? d : 0, step);
        return true;
    }

private:
    TrackMeshWorld* m_world;
    JunctionBladeSet* m_set;
    const WorldCel* m_cel;
    uint32_t m_vertexId;
};

JunctionBladeSet::JunctionBladeSet(TrackMeshWorld* world) : m_world(world) {}

JunctionBladeSet::~JunctionBladeSet()
{
    RemoveFromParent();
    m_updater.reset();
}

bool JunctionBladeSet::Build(int16_t cellX, int16_t cellY, const JunctionBladeConfig* configs[2],
                             const JunctionBladeRecord* records[2], const JunctionBankProfile* profiles[2],
                             const JunctionStretcherConfig& stretcherConfig, const JunctionStretcherRecord& stretcherRecord,
                             const JunctionBankProfile* stretcherProfile, const TrackDimensions& dims)
{
    // A missing resource, one that isn't a mesh, or one without a first level of detail gives an
    // empty reference, which makes Build fail.
    const auto copyOf = [](const ResourceHandle& handle) {
        auto* resource = dynamic_cast<MeshResource*>(handle.GetResource());
        CXAutoReference<HolvarIndexedMeshDefinition> lod = resource ? resource->GetLOD(0) : CXAutoReference<HolvarIndexedMeshDefinition>();
        return lod ? CopyJunctionPartMesh(*lod) : CXAutoReference<HolvarIndexedMeshDefinition>();
    };
    for (int k = 0; k < 2; ++k) {
        if (!configs[k] || !records[k])
            return false;
        // Parts are stored by the record's side, not by its place in the arrays, so records[0] may
        // fill slot 1.
        Part& part = m_parts[size_t(records[k]->side & 1)];
        part = Part{};
        part.mesh = copyOf(configs[k]->mesh);
        if (!part.mesh ||
            !BuildBladeGeometry(dims, cellX, cellY, *configs[k], *records[k], profiles[k], *part.mesh, part.position,
                                part.orientation)) {
            m_parts[0] = Part{};
            m_parts[1] = Part{};
            return false;
        }
        part.cellX = cellX;
        part.cellY = cellY;
        part.frameCount = configs[k]->frameCount;
        // Fewer than two frames leave nothing to move between, and GetPosition divides by the
        // frame count less one.
        part.animated = part.frameCount >= 2;
        m_bladeMax[size_t(records[k]->side & 1)] = records[k]->maxPosition;
    }
    // A blade animation spans the blade mesh's own length in one second.
    const float lengths = ((records[0]->end - records[0]->start) + (records[1]->end - records[1]->start)) * 0.5f;
    // Position gained per second: a mesh length of 10 on blades averaging 12.5 gives 0.8, so
    // longer blades move more slowly.
    m_bladeRate = lengths > 0.0f ? configs[0]->bladeLength / lengths : 0.0f;
    Part& bar = m_parts[2];
    bar = Part{};
    bar.mesh = copyOf(stretcherConfig.mesh);
    if (!bar.mesh || !BuildStretcherGeometry(dims, cellX, cellY, stretcherConfig, stretcherRecord, *configs[0], *records[0],
                                             *records[1], stretcherProfile, *bar.mesh, bar.position, bar.orientation)) {
        m_parts = {};
        return false;
    }
    bar.cellX = cellX;
    bar.cellY = cellY;
    bar.frameCount = stretcherConfig.frameCount;
    bar.animated = bar.frameCount >= 2;
    m_stretcherMax = stretcherRecord.maxPosition;
    // The stretcher reaches its end when blade 0 does.
    const float bladeTravel = float(configs[0]->frameCount) * m_bladeMax[0];
    m_stretcherRate = bladeTravel > 0.0f ? float(stretcherConfig.frameCount) * m_stretcherMax / bladeTravel * m_bladeRate : 0.0f;
    return true;
}

// Turns the stored frame into a fraction from 0 to 1: frame 5 of 11 gives 0.5.
float JunctionBladeSet::GetPosition(int i) const
{
    const Part& p = m_parts[size_t(i)];
    return p.frameCount >= 2 ? p.frame / float(p.frameCount - 1) : 0.0f;
}

void JunctionBladeSet::SetPosition(int i, float position)
{
    Part& p = m_parts[size_t(i)];
    if (!p.animated || p.frameCount < 2)
        return;
    const float frame = float(p.frameCount - 1) * std::clamp(position, 0.0f, 1.0f);
    // Once a part rests at its limit the same frame is computed again, and this test spares the
    // view a needless notice on each step.
    if (frame == p.frame)
        return;
    p.frame = frame;
    if (m_view && p.mesh)
        m_view->PartFrameChanged(p);
}

void JunctionBladeSet::Initialise(int32_t direction, const WorldCel* cel, uint32_t vertexId)
{
    const bool thrown = direction == 2;
    SetPosition(0, thrown ? 0.0f : std::clamp(m_bladeMax[0], 0.0f, 1.0f));
    SetPosition(1, thrown ? std::clamp(m_bladeMax[1], 0.0f, 1.0f) : 0.0f);
    // Where Update holds it for this direction: no movement when first shown.
    SetPosition(2, thrown ? 0.0f : std::clamp(m_stretcherMax, 0.0f, 1.0f));
    m_direction = direction;
    // The new updater registers before the assignment destroys the previous one, so repeated calls
    // leave just one registered.
    m_updater = std::make_unique<Updater>(m_world, this, cel, vertexId);
}

void JunctionBladeSet::Update(int32_t direction, float step)
{
    const auto move = [this](int i, float rate, float maximum) {
        if (!m_parts[size_t(i)].animated)
            return;
        // Clamping stops a long step from overshooting: at 0.95 with a maximum of 1, a move of
        // 0.08 ends at 1. The fmax keeps the upper bound from falling below the lower one, which
        // std::clamp requires.
        SetPosition(i, std::clamp(GetPosition(i) + rate, 0.0f, std::fmax(maximum, 0.0f)));
    };
    // Blade 0 returns to 0 only for direction 2, and blade 1 only for direction 0, so direction 1
    // drives both towards their maximum. The bar follows the same rule as blade 0.
    move(0, direction == 2 ? -m_bladeRate * step : m_bladeRate * step, m_bladeMax[0]);
    move(1, direction == 0 ? -m_bladeRate * step : m_bladeRate * step, m_bladeMax[1]);
    move(2, direction == 2 ? -m_stretcherRate * step : m_stretcherRate * step, m_stretcherMax);
}

void JunctionBladeSet::ShowIn(TrackMeshBladeView* view)
{
    // Leaves the previous view first, so the parts are never shown in two; passing null simply
    // hides them.
    RemoveFromParent();
    m_view = view;
    if (m_view)
        for (const Part& p : m_parts)
            if (p.mesh)
                m_view->ShowPart(p);
}

// May be called repeatedly, since it does nothing without a view. It picks parts by the same mesh
// test as ShowIn, so the meshes must still be in place when it runs.
void JunctionBladeSet::RemoveFromParent()
{
    if (!m_view)
        return;
    for (const Part& p : m_parts)
        if (p.mesh)
            m_view->RemovePart(p);
    // From here SetPosition still updates frames but notifies nobody, so the animation continues
    // while hidden.
    m_view = nullptr;
}
