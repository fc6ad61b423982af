/*
 * Holds the calculations of the widget-free panels: scroll clamping, panel rectangles and map
 * scale.
 */
#include "hud/DrivingHUDPanels.h"

#include <algorithm>
#include <cmath>

void DrivingHUDStubPanels::ScrollDriverBar(float delta)
{
    m_scroll = std::clamp(m_scroll + delta, 0.0f, m_scrollLimit);
}

void DrivingHUDStubPanels::Layout(float width, float height)
{
    m_driverBar = Rect{0.0f, 0.0f, width, height};
    m_orderBar = Rect{73.0f, height - 80.0f, width - 220.0f, height};
    m_map = Rect{0.0f, 0.0f, width, height};
}

float DrivingHUDStubPanels::ConvertScale(float value) const
{
    // Zero and negative values have no scale (and no distance).
    if (!(value > 0.0f))
        return 0.0f;
    const float pixels = std::floor(m_map.y1 - m_map.y0);
    return pixels * kScaleFactor / value;
}
