/*
 * Turns world coordinates into grid squares and, for ClampCoordinate, squares back into a
 * normalised coordinate held to a rectangle.
 */
#include "grid/GridRect.h"

#include <cmath>

void GridIndexOf(const WorldCoordinate& coordinate, int32_t& column, int32_t& row)
{
    // Cell 1 with x = 50 m gives 36 + 2 = 38.
    column = int32_t(coordinate.cellX) * kGridSquaresPerCell + int32_t(std::trunc(coordinate.x * 0.05f));
    row = int32_t(coordinate.cellY) * kGridSquaresPerCell + int32_t(std::trunc(coordinate.y * 0.05f));
}

namespace gridrect {

int32_t ClampSquare(int32_t square, int32_t low, int32_t high)
{
    if (square <= low)
        return low;
    if (square >= high)
        return high + 1;
    return square;
}

int32_t CellOfSquare(int32_t square)
{
    // Toward minus infinity: square -1 lies in cell -1.
    return square >= 0 ? square / kGridSquaresPerCell : -((-square + kGridSquaresPerCell - 1) / kGridSquaresPerCell);
}

} // namespace gridrect

WorldCoordinate GridRect::ClampCoordinate(const WorldCoordinate& coordinate) const
{
    int32_t column, row;
    GridIndexOf(coordinate, column, row);
    column = gridrect::ClampSquare(column, minX, maxX);
    row = gridrect::ClampSquare(row, minY, maxY);
    const int32_t cellX = gridrect::CellOfSquare(column);
    const int32_t cellY = gridrect::CellOfSquare(row);
    // The remainder is 0 to 35: square -1 in cell -1 gives 35, or 700 m.
    return WorldCoordinate(int16_t(cellX), int16_t(cellY),
                           float(column - cellX * kGridSquaresPerCell) * kGridSquareSize,
                           float(row - cellY * kGridSquaresPerCell) * kGridSquareSize, 0.0f, true);
}
