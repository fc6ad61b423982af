// What holes derive from a loaded grid, for both section kinds. Indices name
// vertices of the section's block (row * side + col), -1 none.

#include "ground/Ground.h"
#include "sections/GroundSectionClassic.h"
#include "sections/GroundSectionQuad.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace {

// Offsets are worked out in metres with all three components, but Moved applies only x and y, so a
// z computed here never reaches a vertex lookup.
struct V3
{
    float x, y, z;
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator-() const { return {-x, -y, -z}; }
    V3 operator*(float k) const { return {x * k, y * k, z * k}; }
};

// Leaves the height as it was: lookups derived from a hole differ from its position in plan only.
WorldCoordinate Moved(const WorldCoordinate& p, const V3& d)
{
    WorldCoordinate q = p;
    q.TranslateXYZ(d.x, d.y, 0.0f);
    return q;
}

// The hole's anchor on a 10 m grid of the section's frame, rounded half up;
// false when it lies nowhere near (no integer can hold it).
bool HoleGridUnits(const GSECTION& s, const GroundHole& hole, int& hx, int& hy)
{
    const double ux = double(s.LocalX(hole.position)) / 10.0 + 0.5;
    const double uy = double(s.LocalY(hole.position)) / 10.0 + 0.5;
    // Written as a negated "less than" so that NaN fails it too; the casts to int below would be
    // undefined for such values.
    if (!(std::fabs(ux) < 1.0e6 && std::fabs(uy) < 1.0e6))
        return false;
    hx = int(std::trunc(ux));
    hy = int(std::trunc(uy));
    return true;
}

// Rounds down for negative values as well, where plain division would round towards zero: -1 and
// -2 both give -1, -3 gives -2. The quad margin columns 0 and 1 (col - 2 = -2 and -1) so share one
// 10 m unit instead of column 1 joining the unit of columns 2 and 3.
int FloorHalf(int v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

void PushIf(std::vector<int32_t>& list, int32_t index)
{
    if (index >= 0)
        list.push_back(index);
}

void PushTriangleIf(std::vector<std::array<int32_t, 3>>& list, int32_t a, int32_t b, int32_t c)
{
    // A triangle missing a corner cannot be drawn.
    if (a >= 0 && b >= 0 && c >= 0)
        list.push_back({{a, b, c}});
}

} // namespace

// Classic: sizes in vertices of 10 m.

bool GroundSectionClassic::AreaHoleFits(int width, int depth) const
{
    // The product is the number of vertices DeriveAreaHoleLocked covers: 9 x 7 = 63 passes, 8 x 8
    // = 64 does not.
    return width < 64 && depth < 64 && int64_t(width) * int64_t(depth) < 64;
}

bool GroundSectionClassic::HoleCovers(const GroundHole& hole, int col, int row) const
{
    int hx = 0;
    int hy = 0;
    if (!HoleGridUnits(*this, hole, hx, hy))
        return false;
    // Undoes the two margin columns and counts from the hole's low edge. Both ends are included
    // because a run of width squares has width + 1 vertices: width 3 with hx = 10 gives t = col -
    // 11, so columns 11 to 14 are held.
    const int64_t t = int64_t(col) - 2 + hole.width / 2 - hx;
    const int64_t u = int64_t(row) - 2 + hole.depth / 2 - hy;
    return t >= 0 && t <= hole.width && u >= 0 && u <= hole.depth;
}

// Covers width x depth squares, each named by its low corner. An even size puts the extra square
// on the low side: width 4 runs from -2 to 1, width 3 from -1 to 1. Squares off the grid are
// dropped, so a hole at the border covers fewer. Entries are appended, so the derived lists must
// be cleared before a hole is derived again.
void GroundSectionClassic::DeriveAreaHoleLocked(GroundHole& hole)
{
    const int i0 = -(hole.width / 2);
    const int i1 = hole.width - hole.width / 2 - 1;
    const int j0 = -(hole.depth / 2);
    const int j1 = hole.depth - hole.depth / 2 - 1;
    for (int i = i0; i <= i1; ++i) {
        for (int j = j0; j <= j1; ++j) {
            WorldCoordinate p = Moved(hole.position, {10.0f * float(i), 10.0f * float(j), 0.0f});
            // IndexAtLocked finds only a vertex exactly at the point, so a position off the grid
            // has to be snapped first.
            p.SnapFloor(10.0f);
            PushIf(hole.covered, IndexAtLocked(p));
        }
    }
}

// Names two rows of three vertices, portal[0..2] through the position and portal[3..5] one step
// against the direction, then picks the squares between them. Missing vertices stay -1 and do not
// refuse the portal.
bool GroundSectionClassic::DerivePortalHoleLocked(GroundHole& hole)
{
    const float* dir = hole.direction;
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    WorldCoordinate p = hole.position;
    p.SnapRound(10.0f);
    const bool diagonal = std::fabs(dir[0]) > 0.1f && std::fabs(dir[1]) > 0.1f;
    V3 d = V3{dir[0], dir[1], dir[2]} * (-1.0f / length);
    // The longer factor lets a slanted direction still step on both axes: a component of 0.45
    // gives 4.5, which rounds to 0, with 10, but 6.3, which rounds to 10, with 14.
    const float k = diagonal ? 14.0f : 10.0f;
    d.x *= k;
    d.y *= k;
    auto round10 = [](float v) { return std::floor(v / 10.0f + 0.5f) * 10.0f; };
    const V3 b{round10(d.x), round10(d.y), round10(d.z)};
    // The backward step b turned a quarter clockwise: direction (0, -1) gives b = (0, 10) and l =
    // (10, 0).
    const V3 l{b.y, -b.x, b.z};
    auto at = [&](const V3& offset) { return IndexAtLocked(Moved(p, offset)); };
    const V3 zero{0.0f, 0.0f, 0.0f};
    hole.portal[0] = at(l);
    hole.portal[1] = at(zero);
    hole.portal[2] = at(-l);
    hole.portal[3] = at(b + l);
    hole.portal[4] = at(b);
    hole.portal[5] = at(b - l);
    const auto& v = hole.portal;
    // A covered vertex removes the square towards +x, +y, so the row with the lower coordinates
    // must be named. For direction (0, -1) that is the front row, v[1] at (0, 0) and v[2] at (-10,
    // 0); for (0, 1) it is the back row, v[3] and v[4].
    if (!diagonal) {
        if (std::fabs(dir[0]) <= std::fabs(dir[1])) {
            if (dir[1] <= 0.0f) {
                PushIf(hole.covered, v[1]);
                PushIf(hole.covered, v[2]);
            } else {
                PushIf(hole.covered, v[3]);
                PushIf(hole.covered, v[4]);
            }
        } else if (dir[0] <= 0.0f) {
            PushIf(hole.covered, v[0]);
            PushIf(hole.covered, v[1]);
        } else {
            PushIf(hole.covered, v[4]);
            PushIf(hole.covered, v[5]);
        }
        return true;
    }
    // Half steps of a diagonal lie between vertices, but their sums land on them: b = (-10, -10)
    // gives m = (-5, 5), h = (-5, -5) and m + h = (-10, 0).
    const V3 m = l * 0.5f;
    const V3 h = b * 0.5f;
    hole.portal[6] = at(m + h);
    hole.portal[7] = at(-m + h);
    const int32_t q1 = at(m - h);
    const int32_t q2 = at(-m - h);
    const int32_t q3 = at(m + h + l);
    const int32_t q4 = at(-m + h - l);
    int32_t list[5];
    if (dir[0] <= 0.0f && dir[1] <= 0.0f)
        list[0] = v[0], list[1] = v[1], list[2] = v[2], list[3] = q1, list[4] = q2;
    else if (dir[0] <= 0.0f)
        list[0] = v[0], list[1] = v[1], list[2] = q3, list[3] = v[6], list[4] = v[7];
    else if (dir[1] <= 0.0f)
        list[0] = v[1], list[1] = v[2], list[2] = q4, list[3] = v[6], list[4] = v[7];
    else
        list[0] = v[3], list[1] = v[4], list[2] = v[5], list[3] = v[6], list[4] = v[7];
    for (int32_t index : list)
        PushIf(hole.covered, index);
    // The portal's slanted edges cut through whole squares that were left out, and these triangles
    // put back the outer halves. With b = (-10, -10), v[6] removes the square from (-10, 0) to (0,
    // 10), and q1, v[0], v[1] refill its half in front of the portal. Corners run
    // counter-clockwise in x, y; keep that order.
    PushTriangleIf(hole.triangles, v[0], q3, v[3]);
    PushTriangleIf(hole.triangles, q1, v[0], v[1]);
    PushTriangleIf(hole.triangles, q2, v[1], v[2]);
    PushTriangleIf(hole.triangles, q4, v[2], v[5]);
    return true;
}

// Works on the old derived indices, so it must run before they are cleared or derived for the new
// position.
void GroundSectionClassic::BeforePortalMoveLocked(GroundHole& hole)
{
    // The ground behind the old portal takes the height in front of it.
    float h = -10000.0f;
    // The last vertex found wins: front heights 10, 11, 12 give 12, or 11 if the third is off the
    // grid. With none found, h keeps its start value and nothing is written.
    for (int i = 0; i < 3; ++i) {
        if (GVERTEX* v = VertexAtIndexLocked(hole.portal[size_t(i)]))
            h = v->height;
    }
    if (!(h > -10000.0f))
        return;
    // Taken inside the section lock the caller already holds, since the heights are written
    // through rings shared with neighbouring sections.
    std::unique_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
    for (int i = 3; i < 6; ++i) {
        if (GVERTEX* v = VertexAtIndexLocked(hole.portal[size_t(i)]))
            v->SetHeight(h);
    }
}

// Quad: sizes in units of 10 m, two vertices of 5 m to a unit.

bool GroundSectionQuad::AreaHoleFits(int width, int depth) const
{
    // Each unit is two vertices a side, so the limit is again on covered vertices: 9 x 7 gives 252
    // and passes, 8 x 8 gives 256 and does not.
    return width < 128 && depth < 128 && 4 * int64_t(width) * int64_t(depth) < 256;
}

bool GroundSectionQuad::HoleCovers(const GroundHole& hole, int col, int row) const
{
    int dx = 0;
    int dy = 0;
    if (!HoleGridUnits(*this, hole, dx, dy))
        return false;
    // Both columns of a 10 m unit get the same answer. Width 2 with dx = 10 accepts units 9 to 11,
    // which are columns 20 to 25.
    const int64_t t = int64_t(hole.width / 2) + FloorHalf(col - 2) - dx;
    const int64_t v = int64_t(hole.depth / 2) + FloorHalf(row - 2) - dy;
    return t >= 0 && t <= hole.width && v >= 0 && v <= hole.depth;
}

// Unlike the classic version this does not snap, so the position itself must lie on a 5 m vertex
// for the lookups to find anything.
void GroundSectionQuad::DeriveAreaHoleLocked(GroundHole& hole)
{
    for (int i = -hole.width; i <= hole.width - 1; ++i) {
        for (int j = -hole.depth; j <= hole.depth - 1; ++j)
            PushIf(hole.covered, IndexAtLocked(Moved(hole.position, {5.0f * float(i), 5.0f * float(j), 0.0f})));
    }
}

bool GroundSectionQuad::DerivePortalHoleLocked(GroundHole& hole)
{
    const V3 dir{hole.direction[0], hole.direction[1], hole.direction[2]};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    const bool axial = std::fabs(dir.x) <= 0.1f || std::fabs(dir.y) <= 0.1f;
    const V3 u = dir * (-1.0f / length);
    const float k = axial ? 5.0f : 7.0f;
    const V3 s{5.0f * std::floor(u.x * k / 5.0f + 0.5f), 5.0f * std::floor(u.y * k / 5.0f + 0.5f),
               5.0f * std::floor(u.z / 5.0f + 0.5f)};
    const V3 p{s.y, -s.x, s.z};
    auto at = [this](const WorldCoordinate& c) { return IndexAtLocked(c); };
    WorldCoordinate start = Moved(hole.position, p * 2.0f);
    start.SnapRound(5.0f);
    // The rows run from +2p to -3p for an axial portal and to -2p for a diagonal one.
    const size_t n = axial ? 6 : 5;
    for (size_t r = 0; r < n; ++r) {
        PushIf(hole.nearRow, at(start));
        PushIf(hole.farRow, at(Moved(start, s)));
        start = Moved(start, -p);
    }
    // PushIf skips missing vertices, so a short row means the portal reaches off the grid.
    // Refusing it here also keeps the fixed indices and iterator ranges below within the rows.
    if (hole.nearRow.size() != n || hole.farRow.size() != n)
        return false;
    const auto& nr = hole.nearRow;
    const auto& fr = hole.farRow;
    // Each case names the four squares that span 10 m to either side of the position, again from
    // the row with the lower coordinates. The rows run in opposite senses for opposite directions,
    // hence the ranges starting at 0 or 1.
    if (axial) {
        if (std::fabs(dir.x) > std::fabs(dir.y)) {
            if (dir.x > 0.0f)
                hole.covered.assign(fr.begin() + 1, fr.begin() + 5);
            else
                hole.covered.assign(nr.begin(), nr.begin() + 4);
        } else if (dir.y > 0.0f) {
            hole.covered.assign(fr.begin(), fr.begin() + 4);
        } else {
            hole.covered.assign(nr.begin() + 1, nr.begin() + 5);
        }
        return true;
    }
    // The same point as nearRow[1]; the probe offsets count from here, not from the portal's
    // centre.
    WorldCoordinate s1 = Moved(hole.position, p);
    s1.SnapRound(5.0f);
    const V3 h = s * 0.5f;
    const V3 q = p * 0.5f;
    const V3 probeOffsets[14] = {
        q + h,         -q + h,        q - h,         -q - h,        p + q + h,     -p - q + h,    -p + q + h,
        -p + q - h,    -p - q - h,    p * -2.0f - q + h, p * -2.0f + q + h, p * -2.0f + q - h, p * -2.0f - q - h,
        p * -3.0f - q + h,
    };
    // Slot 0 is unused; the loop fills 1 to 14.
    int32_t probe[15] = {-1};
    for (int i = 0; i < 14; ++i)
        probe[i + 1] = at(Moved(s1, probeOffsets[i]));
    // Some probes name the same vertex (2 and 7, 6 and 11, 4 and 8, 9 and 12), so mouth and
    // covered can hold duplicates and their sizes are not vertex counts.
    for (int i : {1, 2, 6, 7, 10, 11})
        PushIf(hole.mouth, probe[i]);
    auto cover = [&](std::initializer_list<int32_t> list) {
        for (int32_t index : list)
            PushIf(hole.covered, index);
    };
    if (dir.x > 0.0f && dir.y > 0.0f)
        cover({fr[0], fr[1], fr[2], fr[3], fr[4], probe[1], probe[2], probe[6], probe[7], probe[10], probe[11]});
    else if (dir.x > 0.0f)
        cover({nr[1], nr[2], nr[3], nr[4], probe[6], probe[10], probe[14], probe[1], probe[2], probe[6], probe[7],
               probe[10], probe[11]});
    else if (dir.y > 0.0f)
        cover({nr[0], nr[1], nr[2], nr[3], probe[1], probe[2], probe[5], probe[6], probe[7], probe[10], probe[11]});
    else
        cover({nr[0], nr[1], nr[2], nr[3], nr[2], nr[3], nr[4], probe[3], probe[4], probe[8], probe[9], probe[12],
               probe[13]});
    // The first four triangles fill in front of the near row, the next three up to the far row,
    // and the last four close the two ends. The strip between the near row and the mouth vertices
    // stays open.
    PushTriangleIf(hole.triangles, probe[13], nr[3], nr[4]);
    PushTriangleIf(hole.triangles, probe[3], nr[0], nr[1]);
    PushTriangleIf(hole.triangles, probe[4], nr[1], nr[2]);
    PushTriangleIf(hole.triangles, probe[9], nr[2], nr[3]);
    PushTriangleIf(hole.triangles, probe[6], probe[7], fr[2]);
    PushTriangleIf(hole.triangles, probe[7], probe[1], fr[1]);
    PushTriangleIf(hole.triangles, probe[10], probe[6], fr[3]);
    PushTriangleIf(hole.triangles, probe[14], nr[4], fr[4]);
    PushTriangleIf(hole.triangles, nr[4], probe[10], fr[4]);
    PushTriangleIf(hole.triangles, nr[0], probe[5], fr[0]);
    PushTriangleIf(hole.triangles, probe[1], nr[0], fr[0]);
    return true;
}
