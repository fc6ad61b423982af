/*
 * Places one piece of track mesh along a stretch and bends its vertices to the spline. Attach
 * comes first, because Configure and ConfigureLegacy do nothing until a mesh is held; they then
 * store the span, the bank and height ramps and the settings. SetShown and Submit turn that state
 * into a request in the world's stitched mesh sink, with at most one request held per part.
 * BuildVertices does the bending, reading the stored state to turn raw mesh coordinates into
 * positions relative to the part's origin.
 */
#include "parts/TrackPart.h"

#include "graph/TrackStretch.h"
#include "junction/CustomSleepers.h"
#include "graph/WorldCel.h"
#include "requests/StitchedMeshRequestRepeated.h"
#include "requests/StitchedMeshRequestTrackPart.h"
#include "resource/MeshResource.h"
#include "slicer/StitchedMeshRequestTrackSlicer.h"
#include "spec/HolvarBaseSpec.h"
#include "stitched/StitchedMeshSink.h"
#include "world/TrackMeshWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

Zel::Vector3 PartAdd(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return Zel::Vector3{a.x + b.x, a.y + b.y, a.z + b.z};
}

Zel::Vector3 PartScaled(const Zel::Vector3& a, float k)
{
    return Zel::Vector3{a.x * k, a.y * k, a.z * k};
}

// The side vector of a direction: d x (0, 0, 1), a right angle clockwise.
Zel::Vector3 PartSide(const Zel::Vector3& d)
{
    // The result is as long as d's horizontal part, so it is a unit vector only for a level unit
    // direction. North (0, 1, 0) gives (1, 0, 0).
    return Zel::Vector3{d.y, -d.x, 0.0f};
}

Zel::Vector3 PartNormalised(const Zel::Vector3& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0.0f ? Zel::Vector3{v.x / len, v.y / len, v.z / len} : v;
}

} // namespace

// The product of degree and curvature, held within plus or minus the limit: 2 x 0.05 = 0.1 against
// a limit of 0.08 gives 0.08. The limit must not be negative, or the result is the limit itself
// whatever the product.
float ClampedProfileValue(const LinearRamp& degree, const LinearRamp& limit, const LinearRamp& curvature, float t)
{
    const float value = degree.At(t) * curvature.At(t);
    const float bound = limit.At(t);
    return std::fmin(std::fmax(value, -bound), bound);
}

TrackPart::~TrackPart()
{
    Detach();
}

// Looked up by id on each call rather than kept as a pointer, so callers must handle null.
TrackStretch* TrackPart::GetStretch() const
{
    return m_cel && m_stretchId >= 0 ? m_cel->GetTrackStretch(uint32_t(m_stretchId)) : nullptr;
}

MeshResource* TrackPart::GetMeshResource() const
{
    // A resource of another type gives null too, which HasMesh reports as no mesh.
    return dynamic_cast<MeshResource*>(m_mesh.GetResource());
}

bool TrackPart::HasMesh() const
{
    return GetMeshResource() != nullptr;
}

KUID TrackPart::GetTrackKUID() const
{
    TrackStretch* s = GetStretch();
    return s ? s->GetTrackKUID() : KUID::Null();
}

void TrackPart::Attach(const SplineMeshParams& params, const ResourceHandle& mesh)
{
    m_world = params.world;
    m_cel = params.cel;
    m_stretchId = params.stretchId;
    m_cellX = params.cellX;
    m_cellY = params.cellY;
    m_carried = 0;
    // The lookup needs the cel and id stored above. A carried part keeps the spline's gradient in
    // BuildVertices, whatever its settings say.
    if (TrackStretch* s = GetStretch()) {
        const uint32_t flags = s->GetStateFlags();
        if (s->EnsureBridgeMode() == 2 || (flags & (TrackStretch::kFlagFixedHeight | TrackStretch::kFlagRaised)))
            m_carried = 1;
    }
    m_spec = params.spec;
    m_mesh = mesh;
}

void TrackPart::Detach()
{
    if (m_request && m_world && m_world->stitched)
        m_world->stitched->RemoveRequest(m_request);
    m_request = 0;
}

void TrackPart::Configure(const SplineMeshParams& params, SplineSpec29TrackPartMixin* settings)
{
    if (!HasMesh())
        return;
    m_flags |= kFlagConfigured;
    m_spline = params.spline;
    if (!m_spline)
        if (TrackStretch* s = GetStretch())
            m_spline = s->GetCachedSpline();
    // A starting value: BuildVertices replaces it with the measured length when the settings scale
    // the mesh to fit.
    m_meshLength = 1.0f;
    TakeSpan(params);
    m_lateralOffset = params.lateralOffset;
    m_kind = params.kind;
    m_settings = CXAutoReference<SplineSpec29TrackPartMixin>::Share(settings);
    // Anything that is not a CustomSleeperChunk becomes null, and the part is then drawn as an
    // ordinary one.
    m_sleeperChunk = CXAutoReference<CustomSleeperChunk>::Share(dynamic_cast<CustomSleeperChunk*>(params.sleeperChunk.Get()));
    // Negative values are raised to zero before the unsigned conversion, which would turn -1 into
    // a huge index.
    m_firstSleeper = uint64_t(std::max<int64_t>(params.firstSleeper, 0));
    m_sleeperCount = uint64_t(std::max<int64_t>(params.sleeperCount, 0));
    m_sleeperWidth = params.sleeperWidth;
}

void TrackPart::ConfigureLegacy(const SplineMeshParams& params, bool groundFollow, float heightOffset, float meshLength,
                                int32_t legacyChunk, float heightReference)
{
    // BuildVertices divides by the mesh length, so lengths of a millimetre or less are refused.
    if (!HasMesh() || meshLength <= 0.001f)
        return;
    m_flags |= kFlagConfigured;
    if (TrackStretch* s = GetStretch())
        m_spline = s->GetCachedSpline();
    auto* spec = params.spec.As<HolvarBaseSpec>();
    // For these specs a 10 m mesh counts as 9.9 m, so its last vertices get a fraction just above
    // 1, which BuildVertices clamps to 1 and so presses onto the end of the span.
    m_meshLength = spec && spec->IsBuildBelow(2.5f) ? meshLength * 0.99f : meshLength;
    m_flags = uint8_t(groundFollow ? (m_flags | kFlagLegacyGroundFollow) : (m_flags & ~kFlagLegacyGroundFollow));
    TakeSpan(params);
    m_legacyChunk = legacyChunk;
    m_legacyHeightReference = heightReference;
    m_legacyHeightOffset = heightOffset;
}

void TrackPart::TakeSpan(const SplineMeshParams& params)
{
    m_start = params.start;
    m_span = params.length;
    m_heightStart = params.height.start;
    m_heightChange = params.height.change;
    m_bankDegree = params.degree;
    m_bankLimit = params.limit;
    m_bankCurvature = params.curvature;
}

void TrackPart::SetShown(bool shown, const CXAutoReference<DynamicReferenceCount>& keepAlive)
{
    // Without a world the flag is left unchanged, so the same call still takes effect once the
    // part is attached.
    if (shown == ((m_flags & kFlagShown) != 0) || !m_world)
        return;
    // The flag is written first because Submit reads it to choose between adding a request and
    // only removing the old one.
    m_flags = uint8_t(shown ? (m_flags | kFlagShown) : (m_flags & ~kFlagShown));
    Submit(keepAlive);
}

void TrackPart::Submit(const CXAutoReference<DynamicReferenceCount>& keepAlive)
{
    StitchedMeshSink* sink = m_world ? m_world->stitched : nullptr;
    // The old request goes before any test below, so hiding a part removes it and submitting twice
    // never leaves two.
    if (m_request && sink)
        sink->RemoveRequest(m_request);
    m_request = 0;
    if (!HasMesh() || !(m_flags & kFlagShown) || !sink)
        return;
    StitchedMeshRequest* request = nullptr;
    TrackStretch* stretch = GetStretch();
    if ((m_kind == TrackPartKind::RailLeft || m_kind == TrackPartKind::RailRight) && stretch && stretch->HasCutRecords()) {
        std::vector<TrackCutRecord> cuts;
        stretch->CollectCutRecords(m_kind == TrackPartKind::RailRight ? 1 : 0, m_start, m_span, cuts, 4);
        // A rail whose stretch has cuts, but none within this span, falls through to the plain
        // request.
        if (!cuts.empty())
            request = new StitchedMeshRequestTrackSlicer(
                std::make_unique<StitchedMeshRequestTrackPart>(*this, keepAlive), std::move(cuts));
    }
    if (!request && m_kind == TrackPartKind::Sleepers && m_sleeperChunk && m_sleeperChunk->state == 2 && m_sleeperCount > 0)
        request = new StitchedMeshRequestCustomSleepers(*this, keepAlive);
    if (!request)
        request = new StitchedMeshRequestTrackPart(*this, keepAlive);
    m_request = sink->AddRequest(request);
}

void TrackPart::SetOrigin(const Zel::Vector3& origin)
{
    m_origin = origin;
}

void TrackPart::SetScale(const Zel::Vector3& scale)
{
    m_scale = scale;
}

// The direction is taken from the stored origin, so SetOrigin has to come first.
void TrackPart::FaceTowards(const Zel::Vector3& point)
{
    const Zel::Vector3 d{point.x - m_origin.x, point.y - m_origin.y, point.z - m_origin.z};
    // The look-at turns the mesh's y axis onto d (its forward axis, -y, away from it).
    m_orientation.LookAlongY(d, Zel::Vector3{0.0f, 0.0f, 1.0f});
}

float TrackPart::Ground(float x, float y, float fallback) const
{
    float h = fallback;
    if (m_world && m_world->GroundHeight(m_cellX, m_cellY, x, y, h))
        return h;
    // The lookup was handed h and may have written to it, so a failed one returns the untouched
    // fallback.
    return fallback;
}

// Rewrites the vertices in place, so each buffer must hold raw mesh data and be passed through
// once. In the mesh, x runs across the track, -y along it and z up. Each vertex gets a fraction V
// along the span, a point Q and direction d there, a cross offset K and a height J; ground and
// height rules follow, then the normals and tangents are turned to match. Null normal or tangent
// views are skipped.
void TrackPart::BuildVertices(uint64_t chunk, uint64_t first, uint64_t count, const ElementView& positions,
                              const ElementView& normals, const ElementView& tangents)
{
    if (!positions.pointer || !m_spline)
        return;
    const CachedSpline& spline = *m_spline;
    SplineSpec29TrackPartMixin* settings = m_settings.Get();
    MeshResource* resource = GetMeshResource();
    float L = m_meshLength;
    if (resource && settings && !settings->dontScaleToFit) {
        // The mesh is taken to run from y = 0 to its lowest y: a minimum of -12.5 gives L = 12.5,
        // so a vertex at y = -5 lies at V = 0.4.
        L = -resource->GetBounds().minimum[1];
        if (L <= 0.001f)
            L = 1.0f;
        m_meshLength = L;
    }
    const bool banked = m_bankDegree.start != 0.0f || m_bankDegree.change != 0.0f;
    const bool keepGradient = (settings && settings->followsSplineGradient) || m_carried;
    auto* spec = m_spec.As<HolvarBaseSpec>();
    const bool oldSpec = spec && spec->IsBuildBelow(2.9f);
    const CoordinateTransformation mode = settings ? settings->transformation : CoordinateTransformation::Spline;
    float O = m_start, S = m_span;
    if (settings) {
        // The spacings stretch with the mesh. A 12 m span with spacings of 0.5 and a 9 m mesh
        // gives f = 1.2: the mesh covers 10.8 m and starts 0.6 m in.
        const float f = S / (settings->spacingBefore + L + settings->spacingAfter);
        S -= (settings->spacingBefore + settings->spacingAfter) * f;
        O += settings->spacingBefore * f;
    }
    const float lateral = m_lateralOffset;
    const auto pos = [&spline](float s) { return spline.GetPositionAtDistance(s); };
    const auto dir = [&spline](float s) { return spline.GetTangentAtDistance(s); };
    const auto withLateral = [lateral](const Zel::Vector3& p, const Zel::Vector3& d) {
        return lateral == 0.0f ? p : PartAdd(p, PartScaled(PartSide(d), lateral));
    };
    const bool groundEnds = settings && settings->followsGroundAtEnds && !keepGradient;
    Zel::Vector3 A, B, tA, tB;
    // Finds the ends A and B of the chord. Linear, Shear and the horizontal modes place vertices
    // along it; Spline mode reads the spline for each vertex and needs the chord only for its
    // length U.
    switch (mode) {
    case CoordinateTransformation::Linear:
    case CoordinateTransformation::Horizontal:
    case CoordinateTransformation::Shear:
        A = withLateral(pos(O), dir(O));
        B = withLateral(pos(O + S), dir(O + S));
        if (groundEnds) {
            A.z = Ground(A.x, A.y, A.z);
            B.z = Ground(B.x, B.y, B.z);
        }
        if (mode == CoordinateTransformation::Shear) {
            tA = dir(O);
            tB = dir(O + S);
        }
        break;
    case CoordinateTransformation::HorizontalShear: {
        const Zel::Vector3 h = spline.GetHorizontalDirectionAt(O);
        A = withLateral(pos(O), h);
        // The far end is projected from A along the starting direction rather than read from the
        // spline, so curvature within the span has no effect.
        B = PartAdd(A, PartScaled(h, S));
        if (groundEnds) {
            A.z = Ground(A.x, A.y, A.z);
            B.z = Ground(B.x, B.y, B.z);
        }
        break;
    }
    default:
        A = withLateral(pos(O), dir(O));
        B = withLateral(pos(O + S), dir(O + S));
        break;
    }
    const Zel::Vector3 D{B.x - A.x, B.y - A.y, B.z - A.z};
    const Zel::Vector3 Dn = PartNormalised(D);
    // The horizontal chord length serves meshes that are not scaled to fit: with U = 10, y = -2.5
    // gives V = 0.25, which is again 2.5 m along the chord.
    float U = std::sqrt(D.x * D.x + D.y * D.y);
    if (U < 0.01f)
        U = 0.1f; // never divide by a vanishing chord

    for (uint64_t j = first; j < first + count; ++j) {
        uint8_t* p = positions.pointer + j * positions.stride;
        float xyz[3];
        // Copied byte by byte because the stride gives no promise that the floats are aligned.
        std::memcpy(xyz, p, sizeof xyz);
        const float x = xyz[0], y = xyz[1], z = xyz[2];
        float V = settings && settings->dontScaleToFit ? -y / U : -y / L;
        if (oldSpec)
            V = std::fmin(std::fmax(V, 0.0f), 1.0f);
        // A custom sleeper is stretched across to the legs' sleeper ends.
        const CustomSleeperChunk* sleepers = m_sleeperChunk.Get();
        // A part counts as a custom sleeper only when its index lies within the chunk's list;
        // otherwise x is used as it stands.
        const bool sleeper = sleepers && m_sleeperIndex < sleepers->sleeperLengthRatios.size();
        const size_t k = sleeper ? size_t(m_sleeperIndex) : 0;
        float K = sleeper ? x * sleepers->sleeperLengthRatios[k] : x;
        float J = z;
        if (banked) {
            // The sleeper's place in its run: index 6 in a run of 5 that starts at 4 gives t = 2 /
            // 4 = 0.5. One angle thus holds for the whole sleeper, while other parts vary their
            // bank with V.
            const float t = m_sleeperCount < 2 ? 1.0f : float(k - size_t(m_firstSleeper)) / float(m_sleeperCount - 1);
            const float theta = sleeper ? ClampedProfileValue(m_bankDegree, m_bankLimit, m_bankCurvature, t)
                                        : -ClampedProfileValue(m_bankDegree, m_bankLimit, m_bankCurvature, V);
            const float o = lateral;
            const float c = std::cos(theta), s = std::sin(theta);
            // Turns the cross-section about K = o, which is the spline's own line: the part was
            // shifted by the lateral offset to one side, and positive K points to the other. Both
            // rails therefore bank about a common axis. J must be computed before K is
            // overwritten.
            J = z * c - (K - o) * s;
            K = z * s + (K - o) * c + o;
        }
        Zel::Vector3 Q, d;
        switch (mode) {
        case CoordinateTransformation::Spline: {
            // Follows the curve itself, so a long mesh bends within its span instead of cutting
            // the corner.
            const float at = O + V * S;
            d = dir(at);
            Q = withLateral(pos(at), d);
            break;
        }
        case CoordinateTransformation::Linear:
            Q = PartAdd(A, PartScaled(D, V));
            d = Dn;
            break;
        case CoordinateTransformation::Shear:
            Q = PartAdd(A, PartScaled(D, V));
            d = Zel::Vector3{tA.x + (tB.x - tA.x) * V, tA.y + (tB.y - tA.y) * V, tA.z + (tB.z - tA.z) * V};
            break;
        case CoordinateTransformation::Horizontal:
        case CoordinateTransformation::HorizontalShear:
            // The height stays at A's, so the part lies level even when the chord climbs.
            Q = Zel::Vector3{A.x + D.x * V, A.y + D.y * V, A.z};
            d = Zel::Vector3{Dn.x, Dn.y, 0.0f};
            break;
        default:
            Q = Zel::Vector3{};
            d = Zel::Vector3{1.0f, 0.0f, 0.0f};
            break;
        }
        const float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
        // Dividing by the horizontal length keeps the part's full width on a gradient. A vertical
        // direction gives g = 0, which puts the vertex on the line itself.
        const float g = horizontal > 0.0f ? 1.0f / horizontal : 0.0f;
        const float X = Q.x - K * d.y * g;
        const float Y = Q.y + K * d.x * g;
        float H = Q.z + J;
        if (settings) {
            // Low vertices take the ground beneath themselves even when the gradient is kept.
            // Higher ones follow it only if neither the gradient nor the ground at the ends
            // governs; they use the height under the line, or under each vertex when the
            // cross-section adjusts.
            if (J <= settings->adjustHeightThreshold) {
                H = Ground(X, Y, Q.z) + J + settings->adjustHeightOffset;
            } else if (!keepGradient && !settings->followsGroundAtEnds) {
                H = settings->adjustCrossSectionToGround ? Ground(X, Y, Q.z) + J : Ground(Q.x, Q.y, Q.z) + J;
            }
            H += (sleeper && m_sleeperCount > 0 ? V * m_heightChange / float(m_sleeperCount) * float(k - size_t(m_firstSleeper))
                                                 : V * m_heightChange) +
                 m_heightStart;
        } else if (int32_t(chunk) != m_legacyChunk) {
            if (m_flags & kFlagLegacyGroundFollow)
                H = Ground(X, Y, Q.z) + J;
            // Without settings, chunks other than the legacy one get the fixed offset whether or
            // not they follow the ground.
            H += m_legacyHeightOffset;
        } else if (std::fabs(J - m_legacyHeightReference) < 1.0f) {
            // Heights within a metre of the reference are measured from the ground: with a
            // reference of -0.3, J = -0.1 lands 0.2 above it, while J = 1 stays at Q.z + 1.
            H = Ground(X, Y, Q.z) + (J - m_legacyHeightReference);
        }
        float Xs = X, Ys = Y;
        if (sleeper) {
            // The list of offsets must be as long as that of the length ratios, the only size
            // checked above. The shift comes last, so ground heights were sampled at the unshifted
            // place.
            const Zel::Vector3& offset = sleepers->sleeperOffsets[k];
            Xs += offset.x;
            Ys += offset.y;
            H += offset.z;
        }
        // The origin must be set before this runs, since later changes do not reach vertices
        // already written.
        const float out[3] = {Xs - m_origin.x, Ys - m_origin.y, H - m_origin.z};
        std::memcpy(p, out, sizeof out);
        const Zel::Vector3 side = PartNormalised(Zel::Vector3{-d.y, d.x, 0.0f});
        // Side, d and up form the turned frame: mesh x goes to side, -y to d and z to up, so a
        // normal of (0, -1, 0) becomes d.
        const Zel::Vector3 up{d.y * side.z - d.z * side.y, d.z * side.x - d.x * side.z, d.x * side.y - d.y * side.x};
        const auto turn = [&](const ElementView& view) {
            if (!view.pointer)
                return;
            uint8_t* at = view.pointer + j * view.stride;
            float n[3];
            std::memcpy(n, at, sizeof n);
            const float r[3] = {n[0] * side.x - n[1] * d.x + n[2] * up.x, n[0] * side.y - n[1] * d.y + n[2] * up.y,
                                n[0] * side.z - n[1] * d.z + n[2] * up.z};
            // Three floats are written back; anything after them in the element is left as it was.
            std::memcpy(at, r, sizeof r);
        };
        turn(normals);
        turn(tangents);
    }
}
