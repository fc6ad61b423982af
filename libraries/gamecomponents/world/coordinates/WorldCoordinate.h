#pragma once

#include <cstdint>

// A position on the world's plane of 720 m square cells: 16-bit cell indices
// (wrapping), float offsets inside the cell and an absolute height. Every
// comparison of two coordinates is done in the cell of the first, with the
// other's cell difference turned into metres ("rebasing"), so positions far
// from the origin keep their precision.
//
// Normalise carries a small bias: an offset within about 0.072 m below a cell
// edge belongs to the upper cell. It is therefore not idempotent in that band
// ((0, 719.95) becomes (1, -0.05), which becomes (0, 719.95) again); stored
// worlds rely on these exact results, so it is kept, and everything that
// normalises on demand does so only while the normalised flag is clear.
struct WorldCoordinate
{
    static constexpr float kCellSize = 720.0f;

    int16_t cellX = 0;
    int16_t cellY = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool normalised = true;

    WorldCoordinate() = default;
    WorldCoordinate(int16_t cx, int16_t cy, float ox, float oy, float oz, bool isNormalised = false)
        : cellX(cx), cellY(cy), x(ox), y(oy), z(oz), normalised(isNormalised)
    {
    }

    struct CellPair
    {
        int16_t x;
        int16_t y;
        bool operator==(const CellPair&) const = default;
    };
    struct Vector
    {
        float x;
        float y;
        float z;
    };

    void Normalise();
    // Normalises only while the flag is clear.
    void NormaliseIfNeeded()
    {
        if (!normalised)
            Normalise();
    }

    bool SameCell(const WorldCoordinate& other) const { return cellX == other.cellX && cellY == other.cellY; }
    bool OtherCell(const WorldCoordinate& other) const { return !SameCell(other); }
    // Exact float equality after rebasing; a NaN is never equal.
    bool Equals(const WorldCoordinate& other) const;
    CellPair CellOffset(const WorldCoordinate& ref) const;
    CellPair AddCells(const WorldCoordinate& other) const;
    // this - other, other rebased into this cell.
    Vector Difference(const WorldCoordinate& other) const;
    // Strict order by y, then x, then z.
    bool GreaterYXZ(const WorldCoordinate& other) const;
    static WorldCoordinate Lerp(const WorldCoordinate& a, const WorldCoordinate& b, float t);
    // Normalises in place when needed; floor(offset / size) and the cell's key.
    void GridIndex(float size, int32_t& gx, int32_t& gy, uint32_t& cell);
    void RotateAbout(const WorldCoordinate& pivot, float angle);
    void SnapFloor(float size);
    void SnapRound(float size);
    void Translate(const Vector& v) { TranslateXYZ(v.x, v.y, v.z); }
    void TranslateXYZ(float dx, float dy, float dz);

    // Offsets of other in this coordinate's cell.
    float RebasedX(const WorldCoordinate& other) const;
    float RebasedY(const WorldCoordinate& other) const;
};

// cellX in the low 16 bits, cellY in the high 16 bits; ordered as unsigned.
inline uint32_t PackedCellKey(int16_t cellX, int16_t cellY)
{
    return uint32_t(uint16_t(cellX)) | (uint32_t(uint16_t(cellY)) << 16);
}

// The cell difference a - b in 16-bit arithmetic, as metres.
inline float CellDifferenceMetres(int16_t a, int16_t b)
{
    return float(int16_t(uint16_t(a) - uint16_t(b))) * WorldCoordinate::kCellSize;
}
