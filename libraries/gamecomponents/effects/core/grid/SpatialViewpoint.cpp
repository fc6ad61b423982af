/*
 * Grades a grid rectangle's visibility from the focus square, after an optional test against the
 * view ray. SetFocus keeps the square in step with the focus.
 */
#include "grid/SpatialViewpoint.h"

#include <cmath>

void SpatialViewpoint::SetFocus(const WorldCoordinate& focus)
{
    m_focus = focus;
    GridIndexOf(focus, m_column, m_row);
}

float SpatialViewpoint::GetFade(const GridRect& rect, float viewDistance, bool directionTest) const
{
    if (directionTest && !m_ray.noDirection) {
        // The rectangle's point towards the far point stands for the whole, so one reaching ahead
        // of the eye passes.
        const WorldCoordinate corner = rect.ClampCoordinate(m_ray.farPoint);
        const WorldCoordinate::Vector v = corner.Difference(m_ray.origin);
        if (!(v.x * m_ray.direction.x + v.y * m_ray.direction.y > 0.0f))
            return -1.0f;
    }
    const auto held = [](int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; };
    const float dx = float(m_column - held(m_column, rect.minX, rect.maxX));
    const float dy = float(m_row - held(m_row, rect.minY, rect.maxY));
    // A view distance of 400 m is 20 squares, so a rectangle 5 squares away gives 0.75.
    const float fade = 1.0f - std::sqrt(dx * dx + dy * dy) / (viewDistance * 0.05f);
    return fade < -0.5f ? -0.5f : fade;
}
