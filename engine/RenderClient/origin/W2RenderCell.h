#pragma once

#include <cstdint>
#include <cstdlib>

// A 720 m world cell, as the render client places things: render space is
// (cell - origin cell) x 720 m plus the metres inside the cell on each
// horizontal axis; heights are never shifted. The two numbers travel as one
// 32-bit word, so a cell is read and written whole.
struct W2RenderCell
{
    static constexpr float kCellMetres = 720.0f;

    int16_t x = 0;
    int16_t y = 0;

    bool operator==(const W2RenderCell& other) const { return x == other.x && y == other.y; }
    bool operator!=(const W2RenderCell& other) const { return !(*this == other); }

    uint32_t Word() const { return uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16); }
    static W2RenderCell FromWord(uint32_t word)
    {
        return W2RenderCell{int16_t(uint16_t(word & 0xFFFFu)), int16_t(uint16_t(word >> 16))};
    }
    // The render-space offset of this cell's corner from the origin cell's.
    float OffsetX(const W2RenderCell& origin) const { return float(int32_t(x) - int32_t(origin.x)) * kCellMetres; }
    float OffsetY(const W2RenderCell& origin) const { return float(int32_t(y) - int32_t(origin.y)) * kCellMetres; }
};
