/*
 * Lays junction check rails and wing rails along a leg's spline by rewriting vertex positions in
 * place. For both kinds FinishVertices lets the base class finish the range first, then runs each
 * position through that rail's Bend. Bend turns the mesh's y into a distance along the spline,
 * turns the cross-section by the bank, and sets the point beside the spline by x plus the lateral
 * offset. A second pass over the same range would take placed points for mesh points, so each
 * range must be bent once.
 */
#include "requests/StitchedMeshRequestJunctionRails.h"

#include "interface/VertexDecl.h"
#include "parts/TrackPart.h"

#include <cmath>
#include <cstring>

namespace junctionrails {

// For a tangent along +y this gives +x, the right-hand side. It has no z part and is not
// normalised, so on a slope it is as long as the tangent's horizontal part.
Zel::Vector3 SideOf(const Zel::Vector3& t)
{
    return Zel::Vector3{t.y, -t.x, 0.0f};
}

// Turns the cross-section point (x, z) by theta about the line x = -o.
void TurnCrossSection(float& x, float& z, float o, float theta)
{
    // The pivot x = -o is where x + o is zero, the spline itself once the offset is added, so
    // banking leaves the line in place. With o = 1, theta = 0.1 and the point (0, 0), xo is 1 and
    // the result is about (-0.005, -0.1): a positive angle lowers the +x side.
    const float c = std::cos(theta), s = std::sin(theta);
    const float xo = x + o;
    const float nx = xo * c + z * s - o;
    const float nz = z * c - xo * s;
    x = nx;
    z = nz;
}

// p turned by theta about the axis through a along the unit vector t, the
// same way round as a cross-section turn (the side vector goes down).
Zel::Vector3 TurnAbout(const Zel::Vector3& p, const Zel::Vector3& a, const Zel::Vector3& t, float theta)
{
    // Rodrigues' rotation formula, which holds only for a unit t. With t along +y and v along +x
    // the cross product is -z, which gives the same downward turn as TurnCrossSection.
    const Zel::Vector3 v{p.x - a.x, p.y - a.y, p.z - a.z};
    const float c = std::cos(theta), s = std::sin(theta);
    const Zel::Vector3 txv{t.y * v.z - t.z * v.y, t.z * v.x - t.x * v.z, t.x * v.y - t.y * v.x};
    const float k = (t.x * v.x + t.y * v.y + t.z * v.z) * (1.0f - c);
    return Zel::Vector3{a.x + v.x * c + txv.x * s + t.x * k, a.y + v.y * c + txv.y * s + t.y * k,
                        a.z + v.z * c + txv.z * s + t.z * k};
}

// Applies bend to every position of the range.
template <typename Bend>
void BendPositions(const StitchBufferView& view, uint64_t first, uint64_t count, const Bend& bend)
{
    const StitchBufferView::Element e = view.FindElement(VIT_Position);
    if (!e.pointer)
        return;
    // Both limits matter: the range may reach past the view's vertices, and the loop must then
    // stop at vertexCount.
    for (uint64_t i = first; i < first + count && i < view.vertexCount; ++i) {
        float* p = reinterpret_cast<float*>(e.pointer + i * e.stride);
        float v[3];
        std::memcpy(v, p, sizeof v);
        const Zel::Vector3 out = bend(Zel::Vector3{v[0], v[1], v[2]});
        const float w[3] = {out.x, out.y, out.z};
        std::memcpy(p, w, sizeof w);
    }
}

} // namespace junctionrails

float JunctionRailBank::At(float t) const
{
    return ClampedProfileValue(degree, limit, curvature, t);
}

// The base gets a zero offset, no turn and unit scale because Bend takes the placement from the
// spline. Taking the absolute value first makes side alone decide the sign of the offset.
StitchedMeshRequestTrackJunctionCheckRail::StitchedMeshRequestTrackJunctionCheckRail(
    const KUID& assetKUID, const ResourceHandle& mesh, int16_t x, int16_t y, const JunctionCheckRail& rail,
    float lateralOffset, float flareLength, uint32_t side, float mainDistance, float endDistance,
    const JunctionRailBank& bank)
    : StitchedMeshRequestIndexedMeshDefinition(assetKUID, mesh, x, y, Zel::Vector3{}, Zel::Quaternion{},
                                               Zel::Vector3{1.0f, 1.0f, 1.0f}),
      m_offset(side == 1 ? std::fabs(lateralOffset) : -std::fabs(lateralOffset)), m_flare(flareLength),
      m_spline(rail.legSpline), m_main(mainDistance), m_end(endDistance), m_bank(bank)
{
}

Zel::Vector3 StitchedMeshRequestTrackJunctionCheckRail::Bend(const Zel::Vector3& p) const
{
    if (!m_spline)
        return p;
    // The three pieces meet without a gap. With flare 2, main 10 and end 7, y = 0 gives 10, y = -1
    // gives 8.5, y = -2 gives 7 and y = -2.5 gives 6.5: only the body is stretched.
    float distance;
    if (p.y >= 0.0f)
        distance = m_main + p.y;
    else if (p.y <= -m_flare)
        distance = m_end + (p.y + m_flare);
    else
        distance = m_main + p.y * (m_main - m_end) / m_flare;
    float x = p.x, z = p.z;
    if (m_bank.IsBanked())
        junctionrails::TurnCrossSection(x, z, m_offset, m_bank.At(1.0f));
    const Zel::Vector3 at = m_spline->GetPositionAtDistance(distance);
    const Zel::Vector3 side = junctionrails::SideOf(m_spline->GetTangentAtDistance(distance));
    return Zel::Vector3{at.x + side.x * (x + m_offset), at.y + side.y * (x + m_offset), at.z + z};
}

void StitchedMeshRequestTrackJunctionCheckRail::FinishVertices(uint64_t chunk, const StitchBufferView& view,
                                                               uint64_t first, uint64_t count)
{
    StitchedMeshRequestIndexedMeshDefinition::FinishVertices(chunk, view, first, count);
    // Written as a negated test so that a NaN length is turned away along with zero and negative
    // ones.
    if (!m_spline || !(m_flare > 0.0f))
        return;
    junctionrails::BendPositions(view, first, count, [this](const Zel::Vector3& p) { return Bend(p); });
}

// The sign rule is the reverse of the check rail's: side 1 is negative here.
StitchedMeshRequestTrackJunctionWingRail::StitchedMeshRequestTrackJunctionWingRail(
    const KUID& assetKUID, const ResourceHandle& mesh, int16_t x, int16_t y, const JunctionWingRail& rail,
    float lateralOffset, float railWidth, float meshLength, uint32_t side, const JunctionRailBank& bank)
    : StitchedMeshRequestIndexedMeshDefinition(assetKUID, mesh, x, y, Zel::Vector3{}, Zel::Quaternion{},
                                               Zel::Vector3{1.0f, 1.0f, 1.0f}),
      m_offset(side == 1 ? -std::fabs(lateralOffset) : std::fabs(lateralOffset)), m_railWidth(railWidth),
      m_meshLength(meshLength), m_side(side), m_rail(rail), m_nose(rail.nose), m_bank(bank)
{
    // The nose turns with the bank about the leg's line at the split.
    if (m_rail.legSpline && m_bank.IsBanked()) {
        // Ramp position 0 belongs to the split and 1 to the separation start, so the nose takes
        // the angle at 0. The turn is done once here, and Bend reads the finished m_nose for each
        // nose-end point.
        const float theta = m_bank.At(0.0f);
        const Zel::Vector3 at = m_rail.legSpline->GetPositionAtDistance(m_rail.splitDistance);
        const Zel::Vector3 t = m_rail.legSpline->GetTangentAtDistance(m_rail.splitDistance);
        m_nose = junctionrails::TurnAbout(m_nose, at, t, theta);
    }
}

Zel::Vector3 StitchedMeshRequestTrackJunctionWingRail::Bend(const Zel::Vector3& p) const
{
    const CachedSpline* spline = m_rail.legSpline.Get();
    if (!spline)
        return p;
    const float L = m_rail.separationStart;
    const float M = m_rail.splitDistance;
    float x = p.x, z = p.z;
    // Points more than 0.001 short of the nose end follow the spline. With L = 20, M = 14 and mesh
    // length 4, y = -2 gives 20 - 2 * 6 / 4 = 17, and y close to -4 comes close to 14.
    if (p.y + m_meshLength > 0.001f) {
        const float distance = p.y >= 0.0f ? L + p.y : L + p.y * (L - M) / m_meshLength;
        if (m_bank.IsBanked())
            junctionrails::TurnCrossSection(x, z, m_offset, m_bank.At(1.0f));
        const Zel::Vector3 at = spline->GetPositionAtDistance(distance);
        const Zel::Vector3 side = junctionrails::SideOf(spline->GetTangentAtDistance(distance));
        return Zel::Vector3{at.x + side.x * (x + m_offset), at.y + side.y * (x + m_offset), at.z + z - 0.002f};
    }
    // The half-width shift puts one edge of a rail centred on x = 0 at the nose point. On side 1
    // with width 0.07, x = -0.035 gives e = 0 and x = 0.035 gives 0.07; side 0 mirrors this. The
    // point's y is not used, so the whole end lies in one cross-section.
    const float e = m_side == 1 ? p.x + m_railWidth * 0.5f : p.x - m_railWidth * 0.5f;
    if (m_bank.IsBanked())
        junctionrails::TurnCrossSection(x, z, m_offset, m_bank.At(0.0f));
    const Zel::Vector3 side = junctionrails::SideOf(spline->GetTangentAtDistance(M));
    return Zel::Vector3{m_nose.x + side.x * e, m_nose.y + side.y * e, m_nose.z + z - 0.002f};
}

void StitchedMeshRequestTrackJunctionWingRail::FinishVertices(uint64_t chunk, const StitchBufferView& view,
                                                              uint64_t first, uint64_t count)
{
    StitchedMeshRequestIndexedMeshDefinition::FinishVertices(chunk, view, first, count);
    // The mesh length is a divisor in Bend, so it must be above zero before any point is bent.
    if (!m_rail.legSpline || !(m_meshLength > 0.0f))
        return;
    junctionrails::BendPositions(view, first, count, [this](const Zel::Vector3& p) { return Bend(p); });
}
