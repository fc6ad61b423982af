/*
 * Builds, grows and compares boxes whose x and y extents are metres from one base cell. The first
 * point or box put into an empty box fixes that cell; later ones are shifted by their cell
 * difference, so extents may lie below 0 or above 720. CellRange turns the extents back into cell
 * indices, which the spatial index uses to file and find items.
 */
#include "coordinates/WorldBox.h"

namespace {

// Needs lo <= hi, so a value can lie beyond one end at most. A NaN fails both tests and changes
// nothing.
void Widen(float& lo, float& hi, float v)
{
    if (lo > v)
        lo = v;
    else if (v > hi)
        hi = v;
}

} // namespace

void WorldBox::InitAtPosition(WorldCoordinate& p)
{
    p.NormaliseIfNeeded();
    empty = 0;
    cellX = p.cellX;
    cellY = p.cellY;
    minX = maxX = p.x;
    minY = maxY = p.y;
    minZ = maxZ = p.z;
}

void WorldBox::InitAround(WorldCoordinate& p, float r)
{
    p.NormaliseIfNeeded();
    empty = 0;
    cellX = p.cellX;
    cellY = p.cellY;
    // The extents are not wrapped into the cell: x = 2 with r = 5 gives -3 to 7, which CellRange
    // later reports as the cell before and the base cell.
    minX = p.x - r;
    maxX = p.x + r;
    minY = p.y - r;
    maxY = p.y + r;
    minZ = p.z - r;
    maxZ = p.z + r;
}

void WorldBox::InitSpanning(WorldCoordinate& a, WorldCoordinate& b)
{
    // Starting empty makes the first Extend take the base cell from a.
    InitEmpty();
    Extend(a);
    Extend(b);
}

void WorldBox::Extend(WorldCoordinate& p)
{
    if (IsEmpty()) {
        InitAtPosition(p);
        return;
    }
    // A point at x = 10 one cell above the base counts as 730. The sum is right for offsets
    // outside the cell too, so p needs no normalising here.
    const float px = CellDifferenceMetres(p.cellX, cellX) + p.x;
    const float py = CellDifferenceMetres(p.cellY, cellY) + p.y;
    Widen(minX, maxX, px);
    Widen(minY, maxY, py);
    Widen(minZ, maxZ, p.z);
}

void WorldBox::Merge(const WorldBox& other)
{
    if (other.IsEmpty())
        return;
    // An empty box has no meaningful base cell, so it takes the other's cell along with its
    // extents.
    if (IsEmpty()) {
        *this = other;
        return;
    }
    const float dx = CellDifferenceMetres(other.cellX, cellX);
    const float dy = CellDifferenceMetres(other.cellY, cellY);
    const float oMinX = other.minX + dx, oMaxX = other.maxX + dx;
    const float oMinY = other.minY + dy, oMaxY = other.maxY + dy;
    if (oMinX < minX)
        minX = oMinX;
    if (oMaxX > maxX)
        maxX = oMaxX;
    if (oMinY < minY)
        minY = oMinY;
    if (oMaxY > maxY)
        maxY = oMaxY;
    if (other.minZ < minZ)
        minZ = other.minZ;
    if (other.maxZ > maxZ)
        maxZ = other.maxZ;
}

// A negative m shrinks the box and must stay within half its smallest extent, because minimum and
// maximum are not put back in order.
void WorldBox::Inflate(float m)
{
    if (IsEmpty())
        return;
    minX -= m;
    minY -= m;
    minZ -= m;
    maxX += m;
    maxY += m;
    maxZ += m;
}

float WorldBox::AreaXY() const
{
    // A box around a single point also has area 0, so use IsEmpty to tell the two apart.
    return IsEmpty() ? 0.0f : (maxX - minX) * (maxY - minY);
}

WorldCoordinate WorldBox::ClampPoint(const WorldCoordinate& p) const
{
    if (IsEmpty())
        return p;
    float px = CellDifferenceMetres(p.cellX, cellX) + p.x;
    float py = CellDifferenceMetres(p.cellY, cellY) + p.y;
    float pz = p.z;
    px = px < minX ? minX : (px > maxX ? maxX : px);
    py = py < minY ? minY : (py > maxY ? maxY : py);
    pz = pz < minZ ? minZ : (pz > maxZ ? maxZ : pz);
    // The result is in the box's base cell, whatever cell p was in, and is left unnormalised: a
    // limit of 900 in cell 0 means 180 in cell 1.
    return WorldCoordinate(cellX, cellY, px, py, pz, false);
}

WorldCoordinate WorldBox::MinCorner() const
{
    return WorldCoordinate(cellX, cellY, minX, minY, minZ, false);
}

WorldCoordinate WorldBox::MaxCorner() const
{
    return WorldCoordinate(cellX, cellY, maxX, maxY, maxZ, false);
}

bool WorldBox::ContainsXY(const WorldCoordinate& p) const
{
    // An empty box made by InitEmpty has zero extents and would otherwise contain the point at its
    // base cell's origin.
    if (IsEmpty())
        return false;
    const float px = CellDifferenceMetres(p.cellX, cellX) + p.x;
    const float py = CellDifferenceMetres(p.cellY, cellY) + p.y;
    return minX <= px && px <= maxX && minY <= py && py <= maxY;
}

bool WorldBox::Contains(const WorldCoordinate& p) const
{
    return ContainsXY(p) && minZ <= p.z && p.z <= maxZ;
}

bool WorldBox::ContainsBoxXY(const WorldBox& other) const
{
    if (IsEmpty() || other.IsEmpty())
        return false;
    const float dx = CellDifferenceMetres(other.cellX, cellX);
    const float dy = CellDifferenceMetres(other.cellY, cellY);
    return minX <= other.minX + dx && other.maxX + dx <= maxX && minY <= other.minY + dy && other.maxY + dy <= maxY;
}

bool WorldBox::IntersectsXY(const WorldBox& other) const
{
    if (IsEmpty() || other.IsEmpty())
        return false;
    const float dx = CellDifferenceMetres(other.cellX, cellX);
    const float dy = CellDifferenceMetres(other.cellY, cellY);
    // Inclusive comparisons make boxes that merely share an edge intersect.
    return other.minX + dx <= maxX && minX <= other.maxX + dx && other.minY + dy <= maxY && minY <= other.maxY + dy;
}

bool WorldBox::Intersects(const WorldBox& other) const
{
    return IntersectsXY(other) && other.minZ <= maxZ && minZ <= other.maxZ;
}

void WorldBox::CellRange(int16_t& minCellX, int16_t& minCellY, int16_t& maxCellX, int16_t& maxCellY) const
{
    // The corners are copies with the flag clear, so the box keeps its extents. With base cell 3
    // and x from -3 to 7, the range is cells 2 to 3.
    WorldCoordinate lo = MinCorner();
    WorldCoordinate hi = MaxCorner();
    lo.Normalise();
    hi.Normalise();
    minCellX = lo.cellX;
    minCellY = lo.cellY;
    maxCellX = hi.cellX;
    maxCellY = hi.cellY;
}

bool WorldBox::CoversCell(int16_t cx, int16_t cy) const
{
    int16_t x0, y0, x1, y1;
    CellRange(x0, y0, x1, y1);
    return x0 <= cx && cx <= x1 && y0 <= cy && cy <= y1;
}
