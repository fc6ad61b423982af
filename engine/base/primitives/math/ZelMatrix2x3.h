#pragma once

namespace Zel {

// A 2-D transform: two rows of three floats, the translation in the third column.
struct Matrix2x3
{
    float m[6] = {1, 0, 0, 0, 1, 0};

    // Row 0 becomes c·row0 + s·row1 and row 1 becomes c·row1 - s·row0, all
    // three columns.
    void RotateZ(float angle);
};

} // namespace Zel
