#pragma once

#include <cstdint>

// A world position as the trains use it: 720 m cells and metres within the cell.
// It stands for the world's coordinate type until the trains take theirs.
struct TrainPosition
{
    static constexpr float kCellSize = 720.0f;

    int16_t cellX = 0;
    int16_t cellY = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool normalised = true;

    // a + (b - a) t, with b's cell difference in metres.
    static TrainPosition Lerp(const TrainPosition& a, const TrainPosition& b, float t)
    {
        TrainPosition out = a;
        const float dx = float(int16_t(uint16_t(b.cellX) - uint16_t(a.cellX))) * kCellSize + b.x - a.x;
        const float dy = float(int16_t(uint16_t(b.cellY) - uint16_t(a.cellY))) * kCellSize + b.y - a.y;
        out.x = a.x + dx * t;
        out.y = a.y + dy * t;
        out.z = a.z + (b.z - a.z) * t;
        out.normalised = false;
        return out;
    }
};
