/*
 * Converts between cell-plus-offset positions and metres measured from a chosen cell. Comparison,
 * difference and interpolation first bring the other position into this one's cell through
 * RebasedX and RebasedY. Moves that can carry an offset out of its cell clear the normalised flag,
 * and normalising later shifts whole cells back into the indices. Index arithmetic is done
 * unsigned in 16 bits, so it wraps instead of overflowing.
 */
#include "coordinates/WorldCoordinate.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kInverseCell = 0.0013888889f;
constexpr float kBias = 0.0001f;

// Whole cells to move out of an offset. Offsets too large for any cell count
// (or not numbers) move nothing rather than overflow the conversion.
int32_t CellsIn(float v)
{
    const float scaled = v * kInverseCell + kBias;
    // Written as a negated less-than because a NaN fails every comparison and has to end up here
    // too.
    if (!(std::fabs(scaled) < 2147483520.0f))
        return 0;
    int32_t n = int32_t(scaled);
    // The conversion truncates towards zero, so negative offsets need one cell more: -3 truncates
    // to 0 and becomes -1, leaving 717. The bias keeps an exact -720 at one cell, not two.
    if (v < 0.0f)
        n -= 1;
    return n;
}

void NormaliseAxis(int16_t& cell, float& v)
{
    const int32_t n = CellsIn(v);
    if (n == 0 && !(v < 0.0f))
        return;
    cell = int16_t(uint16_t(cell) + uint16_t(uint32_t(n)));
    // Doubles keep the product exact for large counts. An offset of 1450 gives n = 2 and leaves
    // 10.
    v = float(double(v) - double(n) * 720.0);
}

} // namespace

void WorldCoordinate::Normalise()
{
    NormaliseAxis(cellX, x);
    NormaliseAxis(cellY, y);
    // Set even if the bias leaves an offset slightly below 0, so that NormaliseIfNeeded does not
    // move it back.
    normalised = true;
}

float WorldCoordinate::RebasedX(const WorldCoordinate& other) const
{
    return CellDifferenceMetres(other.cellX, cellX) + other.x;
}

float WorldCoordinate::RebasedY(const WorldCoordinate& other) const
{
    return CellDifferenceMetres(other.cellY, cellY) + other.y;
}

bool WorldCoordinate::Equals(const WorldCoordinate& other) const
{
    // Different spellings of one place compare equal: x = 725 in cell 0 and x = 5 in cell 1.
    return x == RebasedX(other) && y == RebasedY(other) && z == other.z;
}

WorldCoordinate::CellPair WorldCoordinate::CellOffset(const WorldCoordinate& ref) const
{
    return {int16_t(uint16_t(cellX) - uint16_t(ref.cellX)), int16_t(uint16_t(cellY) - uint16_t(ref.cellY))};
}

WorldCoordinate::CellPair WorldCoordinate::AddCells(const WorldCoordinate& other) const
{
    return {int16_t(uint16_t(cellX) + uint16_t(other.cellX)), int16_t(uint16_t(cellY) + uint16_t(other.cellY))};
}

WorldCoordinate::Vector WorldCoordinate::Difference(const WorldCoordinate& other) const
{
    return {x - RebasedX(other), y - RebasedY(other), z - other.z};
}

bool WorldCoordinate::GreaterYXZ(const WorldCoordinate& other) const
{
    const float ox = RebasedX(other);
    const float oy = RebasedY(other);
    // Equal values, and NaNs, fall through to the next axis; identical positions end in false, as
    // a strict order requires.
    if (y > oy)
        return true;
    if (oy > y)
        return false;
    if (x > ox)
        return true;
    if (ox > x)
        return false;
    return z > other.z;
}

WorldCoordinate WorldCoordinate::Lerp(const WorldCoordinate& a, const WorldCoordinate& b, float t)
{
    // The result stays in a's cell and t is not clamped. Halfway from x = 700 in cell 0 to x = 20
    // in cell 1 is 720 in cell 0, hence the cleared flag.
    WorldCoordinate result = a;
    result.x = a.x + (a.RebasedX(b) - a.x) * t;
    result.y = a.y + (a.RebasedY(b) - a.y) * t;
    result.z = a.z + (b.z - a.z) * t;
    result.normalised = false;
    return result;
}

void WorldCoordinate::GridIndex(float size, int32_t& gx, int32_t& gy, uint32_t& cell)
{
    NormaliseIfNeeded();
    // An offset of 250 with size 100 gives index 2; one left just below 0 by the bias gives -1, so
    // callers must allow for that.
    const float fx = std::floor(x / size);
    const float fy = std::floor(y / size);
    // A zero or absurd size gives no meaningful grid index: 0 rather than an overflow.
    gx = std::fabs(fx) < 2147483520.0f ? int32_t(fx) : 0;
    gy = std::fabs(fy) < 2147483520.0f ? int32_t(fy) : 0;
    cell = PackedCellKey(cellX, cellY);
}

void WorldCoordinate::RotateAbout(const WorldCoordinate& pivot, float angle)
{
    // The pivot has to be rebased before this position takes over the pivot's cell below. The
    // angle is in radians and turns x towards y; z is kept.
    const float px = RebasedX(pivot);
    const float py = RebasedY(pivot);
    const float dx = x - px;
    const float dy = y - py;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    cellX = pivot.cellX;
    cellY = pivot.cellY;
    x = pivot.x + dx * c - dy * s;
    y = pivot.y + dx * s + dy * c;
    normalised = false;
}

void WorldCoordinate::SnapFloor(float size)
{
    // Rounding an in-cell offset down cannot reach the next cell, so the flag is left alone.
    // SnapRound can: 719 with size 10 becomes 720.
    x = std::floor(x / size) * size;
    y = std::floor(y / size) * size;
}

void WorldCoordinate::SnapRound(float size)
{
    x = std::floor(x / size + 0.5f) * size;
    y = std::floor(y / size + 0.5f) * size;
    normalised = false;
}

void WorldCoordinate::TranslateXYZ(float dx, float dy, float dz)
{
    x += dx;
    y += dy;
    z += dz;
    normalised = false;
}
