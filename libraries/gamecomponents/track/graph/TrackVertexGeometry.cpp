// The geometry a vertex lends its stretches: the direction of the track
// through it, the mean far point opposite a link and the divergence length.

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"

#include <cmath>

// Adds up the vectors to the far vertices, turning round those on id's own side, so that the sum
// points from id's side across to the other. With id's far point 10 m west and the opposite one 10
// m east, the sum is 20 m east and the result the unit vector east. An id without a slot is taken
// as side 0.
WorldCoordinate::Vector TrackVertex::GetTangent(int32_t id)
{
    EnsureSides();
    const int slotOf = SlotOf(id);
    const uint8_t side = slotOf >= 0 ? m_sides[slotOf] : 0;
    WorldCoordinate::Vector sum[2] = {{0, 0, 0}, {0, 0, 0}};
    TrackStretch* representative[2] = {nullptr, nullptr};
    for (int slot = 0; slot < 4; ++slot) {
        TrackStretch* s = StretchOf(m_links[slot]);
        TrackVertex* far = s ? s->GetOtherVertex(this) : nullptr;
        if (!far)
            continue;
        const int k = m_sides[slot] & 1;
        // Bit 1 of the comparison lets s count, bit 0 the representative: 3 adds s to its side's
        // sum, 2 drops that sum and starts again with s, 0 and 1 leave s out.
        const int m = representative[k] ? s->CompareOwnership(representative[k]) : 3;
        if (!(m & 2))
            continue;
        representative[k] = s;
        if (m == 2)
            sum[k] = {0, 0, 0};
        const WorldCoordinate::Vector d = far->GetPosition().Difference(m_position);
        const float sign = k == side ? -1.0f : 1.0f;
        sum[k] = {sum[k].x + sign * d.x, sum[k].y + sign * d.y, sum[k].z + sign * d.z};
    }
    bool count[2] = {true, true};
    if (representative[0] && representative[1]) {
        // The same contest between the two sides, except that a result of 0 keeps both sums.
        const int m = representative[1]->CompareOwnership(representative[0]);
        if (m != 0) {
            count[0] = (m & 1) != 0;
            count[1] = (m & 2) != 0;
        }
    }
    WorldCoordinate::Vector r{0, 0, 0};
    for (int k = 0; k < 2; ++k)
        if (count[k])
            r = {r.x + sum[k].x, r.y + sum[k].y, r.z + sum[k].z};
    const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // Far points that nearly cancel out give no direction to scale up: a sum of 0.1 or less is
    // returned as it is, not as a unit vector.
    if (len > 0.1f)
        r = {r.x / len, r.y / len, r.z / len};
    return r;
}

WorldCoordinate TrackVertex::GetOppositeAverage(int32_t id, const TrackStretch* reference)
{
    EnsureSides();
    m_position.NormaliseIfNeeded();
    const int slotOf = SlotOf(id);
    const uint8_t side = slotOf >= 0 ? m_sides[slotOf] : 0;
    double x = 0, y = 0, z = 0;
    int k = 0;
    for (int slot = 0; slot < 4; ++slot) {
        if (m_links[slot] == -1 || m_links[slot] == id || m_sides[slot] == side)
            continue;
        TrackStretch* s = StretchOf(m_links[slot]);
        if (!s || (reference && !(reference->CompareOwnership(s) & 1)))
            continue;
        TrackVertex* far = s->GetOtherVertex(this);
        if (!far)
            continue;
        const WorldCoordinate& p = far->GetPosition();
        // Positions in different cells can't be averaged as they stand, so x and y are first
        // expressed in this vertex's cell. The mean may fall outside that cell, hence the false
        // for normalised below.
        x += m_position.RebasedX(p);
        y += m_position.RebasedY(p);
        z += p.z;
        ++k;
    }
    if (k == 0)
        return m_position;
    return WorldCoordinate(m_position.cellX, m_position.cellY, float(x / k), float(y / k), float(z / k), false);
}

float TrackVertex::GetDivergenceLength(int32_t id)
{
    // Empty slots hold -1, so that id is turned away before HasLink could match one.
    if (id == -1 || !HasLink(id))
        return 0.0f;
    EnsureSides();
    const uint8_t side = m_sides[SlotOf(id)];
    const float shortest = GetShortestLinkLength();
    float best = -1.0f;
    for (int slot = 0; slot < 4; ++slot) {
        if (m_links[slot] == -1 || m_sides[slot] == side || !StretchOf(m_links[slot]))
            continue;
        const float a = std::fabs(GetSignedAngle(id, m_links[slot], shortest));
        if (best < 0.0f || a < best)
            best = a;
    }
    // With no opposite link best is still -1 and ends here too. The floor keeps the tangent off
    // zero on nearly straight track; an angle of 0.1 gives 2 / tan(0.1), about 19.9.
    if (best < 0.01f)
        return 0.0f;
    return std::fabs(2.0f / std::tan(best));
}

bool TrackVertex::ExcludesSuperelevation() const
{
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id))
            if (s->ExcludesSuperelevation())
                return true;
    return false;
}
