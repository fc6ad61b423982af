/*
 * Fills, clears and compares small plain records by copying the caller's values in, so no record
 * keeps a pointer to its arguments.
 */
#include "interface/RenderParameters.h"

#include <cstring>

bool ViewShadowSettings::Equals(const ViewShadowSettings& other) const
{
    if (enabled != other.enabled)
        return false;
    // Comparing by value lets 0.0f match -0.0f, which a byte compare would not.
    for (int i = 0; i < 7; ++i)
        if (!(values[i] == other.values[i]))
            return false;
    return true;
}

void CameraProjectionParameters::Set(float a, float b, float c, int32_t width, int32_t height, const uint8_t given[4])
{
    reals[0] = a;
    reals[1] = b;
    reals[2] = c;
    viewportWidth = width;
    viewportHeight = height;
    bytes[0] = 0;
    // Given {1, 2, 3, 4}, bytes becomes {0, 1, 2, 3, 4}.
    std::memcpy(bytes + 1, given, 4);
}

void FrameVectors::Set(const float a[3], const float b[3], const float c[3], const float d[3])
{
    // Sized by the destination row, since the parameter is only a pointer.
    std::memcpy(vectors[0], a, sizeof vectors[0]);
    std::memcpy(vectors[1], b, sizeof vectors[1]);
    std::memcpy(vectors[2], c, sizeof vectors[2]);
    std::memcpy(vectors[3], d, sizeof vectors[3]);
}

void CameraCallbackContext::Set(const uintptr_t given[10])
{
    std::memset(zeros, 0, sizeof zeros);
    std::memcpy(cells, given, sizeof cells);
}

void Block4x4::Clear()
{
    // The constructor relies on this, as rows has no initializer.
    std::memset(rows, 0, sizeof rows);
}
